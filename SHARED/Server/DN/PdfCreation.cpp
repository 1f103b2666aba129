#include "DN/PdfCreation.h"

#include <iomanip>
#include <sstream>

#include "CnvTools/PathFunctions.h"
#include "DN/FolderUtils.h"
#include "Mixer/ProjectOps.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/QHandle.h"
#include "ReportLog.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "xtapi/documents.h"

namespace {

void Line(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

void Pair(const char* name, const std::string& value) {
  ReportLog() << std::setw(10) << name << std::setw(70) << value << '\n';
  ReportLog().flush();
}

void MemoryLine() {
  std::string memory;
  LogHostMemory(memory, 0);
  Line(memory);
}

}  // namespace

std::string& PdfFolderPath() {
  static std::string folder;
  return folder;
}

bool& PdfModeProbedInFolderRun() {
  static bool probed = false;
  return probed;
}

bool& PdfModeProbedInSingleRun() {
  static bool probed = false;
  return probed;
}

std::string ConversionProgressText(std::int32_t total, std::int32_t index, std::int32_t kind) {
  std::ostringstream text;
  if (kind == kConvertImport) {
    text << "Import to Quark ";
  } else {
    std::int32_t targetType = kFileNone;
    ConversionTypesOfKind(kind, nullptr, &targetType, nullptr);
    text << "Export to ";
    switch (targetType) {
      case kFileKvr:
        text << "Morvane -> analysing file ";
        break;
      case kFilePdf:
        text << "PDF -> analysing file ";
        break;
      case kFileCoo:
        text << "Coordinates.";
        break;
      case kFileTgx:
        text << "XTags.";
        break;
      default:
        break;
    }
  }
  if (!DurnoInterface::Instance().IsServerMode()) {
    const int width = static_cast<int>(std::to_string(total > 0 ? total : 1).size());
    text << std::right << std::setw(width) << index << " of " << total;
    if (kind == kConvertImport) text << " files";
  }
  return text.str();
}

void ShowConversionProgress(std::uint32_t progress, std::int32_t total, std::int32_t index, const std::string& name,
                            std::int32_t kind) {
  if (kind > kConvertImport || kind < 0) return;
  ConversionProgress& last = CurrentConversionProgress();
  last = ConversionProgress{static_cast<std::int32_t>(progress), total, index, name, kind};
  ProgressWindow::SetText(progress, ConversionProgressText(total, index, kind));
  ProgressWindow::SetDialogProgress(progress, static_cast<std::uint32_t>(total > 0 ? total : 0),
                                    static_cast<std::uint32_t>(index > 0 ? index : 0));
}

void ShowLastConversionProgress() {
  const ConversionProgress last = CurrentConversionProgress();
  ShowConversionProgress(static_cast<std::uint32_t>(last.handle), last.total, last.index, last.text, last.state);
}

namespace {

// Clears the mark the output callback looks at however CreatePdf ends.
class PdfCreationScope {
 public:
  PdfCreationScope() { PdfCreationActive() = true; }
  ~PdfCreationScope() { PdfCreationActive() = false; }
  PdfCreationScope(const PdfCreationScope&) = delete;
  PdfCreationScope& operator=(const PdfCreationScope&) = delete;
};

// The host's PDF export of the layout; the host asks the output callback
// for the file while it runs.
xtapi::XTStatus ExportLayoutAsPdf(std::int32_t /*project*/, std::int32_t /*layout*/) { return xtapi::kNotAvailable; }

void RemovePdfLog(const std::string& target) {
  std::string folder;
  std::string name;
  if (SplitPath(target, folder, name, nullptr, false)) RemoveHostFile(folder + PathSeparator() + name + "_pdf.log");
}

}  // namespace

bool CreatePdf(bool testMode) {
  const PdfCreationScope active;
  const ConversionSpec& conversion = CurrentConversion();
  const std::string target = conversion.target.Path();
  if (!testMode) {
    // The log stays left-aligned from here on, the folder lists included.
    ReportLog() << std::left;
    Line("");
    Line(std::string(80, '*'));
    MemoryLine();
    Line("Starting PDF creation ...");
    Pair("Source:", conversion.source.PathAsGiven());
    Pair("Target:", conversion.target.PathAsGiven());
  }
  xtapi::XTFileSpec spec{};
  xtapi::XTStatus status = conversion.source.GetFileSpec(spec);
  if (status == xtapi::kNoError) status = HostDocFileCall(&spec, xtapi::kOpenSecondMode);
  if (status != xtapi::kNoError) {
    // Whatever else is open must not be exported under this target.
    if (!testMode) {
      Pair("ERROR:", "Unable to open apparently invalid source file!");
      Pair(" => ", "Skipping PDF creation.");
    }
    return false;
  }
  bool isFolder = false;
  if (pathExists(target, &isFolder) && !OverwritePdf()) {
    CloseCurrentProject(-1, xtapi::kCloseDiscard);
    if (!testMode) {
      Pair("WARNING:", "Target already exists!");
      Pair("NOTICE:", "Overwrite mode disabled by user.");
      Pair(" => ", "Skipping PDF creation.");
    }
    return false;
  }
  const std::int32_t project = CurrentProjectRef();
  const xtapi::XTStatus exported = ExportLayoutAsPdf(project, GetDocRef());
  ShowLastConversionProgress();
  const std::int32_t closed = CloseCurrentProject(project, xtapi::kCloseDiscard);
  RemovePdfLog(target);
  const bool made =
      exported == xtapi::kNoError && closed == xtapi::kNoError && pathExists(target, &isFolder) && !isFolder;
  if (!testMode) {
    if (made) {
      Line("... finished.");
      MemoryLine();
      Line(std::string(80, '*'));
    } else {
      Pair("ERROR:", "PDF creation failed!");
    }
  }
  return made;
}

std::int32_t CheckPdfMode(std::int32_t mode) {
  if (mode == 0 || mode == 2) return 0;
  if (mode != 3) return 3;
  return 0;
}
