#include "DN/PdfCreation.h"

#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>

#include "CnvTools/FileErrorText.h"
#include "CnvTools/PathFunctions.h"
#include "CnvTools/SetAsideFile.h"
#include "DN/FolderUtils.h"
#include "DateTime.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/PdfStyleFiles.h"
#include "Mixer/ProjectOps.h"
#include "PrivateFolder.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "QAPI/QHandle.h"
#include "ReportLog.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "platform/win_files.h"
#include "xtapi/box_records.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/output.h"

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
xtapi::XTStatus ExportLayoutAsPdf(std::int32_t project, std::int32_t layout) {
  return qapi::HostCall<xtapi::xpde::ExportLayout>(project, layout, xtapi::kPdfMedium, xtapi::kAllPages);
}

// What tells one version of a file from the next: a PDF the host wrote
// under another name leaves an old target as it was.
struct FileStamp {
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct _stat status {};
  if (_stat(path.c_str(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return {};
  return {true, status.st_size, static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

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
  const std::int32_t documentsBefore = CurDocAPI::GetHostDocValue();
  if (status == xtapi::kNoError) status = HostDocFileCall(&spec, xtapi::kOpenSecondMode);
  // A project that was open already is the user's, with changes that may
  // not be saved: it stays open.
  const bool openedHere = CurDocAPI::GetHostDocValue() != documentsBefore;
  if (status != xtapi::kNoError) {
    // Whatever else is open must not be exported under this target.
    if (!testMode) {
      Pair("ERROR:", "Unable to open apparently invalid source file!");
      Pair(" => ", "Skipping PDF creation.");
      const std::string path = conversion.source.Path();
      const std::string extension = getExtension(path, false);
      if (stringsEqual(extension, std::string("qxp"), false) || stringsEqual(extension, std::string("qxd"), false)) {
        ReportFailureCause("cannot be opened as a project (" + HostStatusText(status) + "): " + path);
      } else {
        SourceSkipped() = true;
        ReportFailureCause("not a project: " + path);
      }
    }
    return false;
  }
  bool isFolder = false;
  if (pathExists(target, &isFolder) && !OverwritePdf()) {
    if (openedHere) CloseCurrentProject(-1, xtapi::kCloseDiscard);
    if (!testMode) {
      Pair("WARNING:", "Target already exists!");
      Pair("NOTICE:", "Overwrite mode disabled by user.");
      Pair(" => ", "Skipping PDF creation.");
    }
    return false;
  }
  // An older PDF waits aside until the new one stands; it comes back when
  // the export fails. The probe's throwaway target has none.
  std::optional<SetAsideFile> kept;
  if (!testMode) {
    kept.emplace(target);
    if (!kept->Ready()) {
      if (openedHere) CloseCurrentProject(-1, xtapi::kCloseDiscard);
      ReportFailureCause("the file at the target cannot be kept aside (" + FileErrorText(GetLastError()) +
                         "): " + target);
      Pair(" => ", "Skipping PDF creation.");
      return false;
    }
  }
  const FileStamp before = StampOf(target);
  const std::int32_t project = CurrentProjectRef();
  // A layout is known to the project by its document's id.
  const xtapi::XTStatus exported = ExportLayoutAsPdf(project, CurDocAPI::GetCurrentDocId());
  ShowLastConversionProgress();
  const std::int32_t closed = openedHere ? CloseCurrentProject(project, xtapi::kCloseDiscard) : xtapi::kNoError;
  RemovePdfLog(target);
  // The target must be this export's PDF, not an old file the host's
  // naming passed by.
  const FileStamp after = StampOf(target);
  const bool made = exported == xtapi::kNoError && closed == xtapi::kNoError && after.exists && !(after == before);
  if (kept) {
    if (made && !kept->Commit()) Pair("WARNING:", "The replaced file could not be removed: " + kept->AsidePath());
    if (!made && !kept->RollBack()) Pair("WARNING:", "The older file is kept as: " + kept->AsidePath());
  }
  if (!testMode) {
    if (exported != xtapi::kNoError) ReportFailureCause(HostStatusText(exported) + ": " + target);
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

namespace {

constexpr std::int32_t Points(std::int32_t value) { return value * 0x10000; }

// The throwaway project the probe exports: one named print layout of one
// page, with a text box on its master page. Its reference, or kNoProject.
std::int32_t NewDummyProject() {
  const qapi::HostString projectName = qapi::MakeHostString("Dummy Project");
  const qapi::HostString layoutName = qapi::MakeHostString("Dummy Print Layout");
  if (!projectName || !layoutName) return xtapi::kNoProject;
  const xtapi::xpsj::XTNewProjectRec settings{projectName.Value(), layoutName.Value(), xtapi::xpsj::kPrintLayoutType,
                                              Points(792),         Points(576),        Points(36),
                                              Points(36),          Points(36),         Points(36)};
  std::int32_t project = xtapi::kNoProject;
  if (DebugCheck(qapi::HostCall<xtapi::xpsj::NewProject>(&settings, &project)) != xtapi::kNoError) {
    return xtapi::kNoProject;
  }
  std::int32_t docRef = -1;
  const std::int32_t view = GetDocViewRef(&docRef);
  if (view != -1 && ViewGotoMaster(view, 1) == xtapi::kNoError) {
    xtapi::XTBoxRecord* record = nullptr;
    qapi::HostCall<xtapi::xbgl::NewBoxRecord>(xtapi::xbgl::kNewTextBoxClass, xtapi::xbgl::kNewTextBoxKind, &record);
    if (record) {
      // Inside the margins of the master page.
      record->top = Points(36);
      record->left = Points(36);
      record->bottom = Points(540);
      record->right = Points(756);
      std::int32_t box = 0;
      DebugCheck(qapi::HostCall<xtapi::xbgl::CreateBoxFromRecord>(docRef, record, &box));
      DebugCheck(qapi::HostCall<xtapi::xbgl::UnlockBoxRecord>(record, 0));
    }
    ViewGotoMaster(view, 0);
  }
  return project;
}

// Saves the current project as a host document at `path`.
bool SaveProjectAs(const std::string& path) {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(path, xtapi::kHostCreator, &status);
  if (!file) return false;
  DebugCheck(qapi::HostCall<xtapi::xfjo::SetFileObjectType>(
      file.Value(), static_cast<std::uint32_t>(FileTypeForKind(kConvertToPdf, true))));
  return DebugCheck(qapi::HostCall<xtapi::xddl::SaveDocumentAs>(file.Value())) == xtapi::kNoError;
}

void CloseIfOpen(std::int32_t project) {
  if (project != xtapi::kNoProject && ProjectLayoutCount(project) > 0) {
    CloseCurrentProject(project, xtapi::kCloseDiscard);
  }
}

// The probe's own folder, made afresh in the temporary folder and removed
// with what the probe left in it: the probe never writes, replaces or
// deletes a file of the user's.
class ProbeFolder {
 public:
  ProbeFolder() {
    const std::string base = TemporaryBaseFolder();
    DateTime now;
    GetDateTime(now);
    const std::string name = CreateUniquePrivateFolder(base, "DN_PdfProbe_", FormatTimeStamp(now, false));
    if (!name.empty()) path_ = base + PathSeparator() + name;
  }
  ~ProbeFolder() {
    if (path_.empty()) return;
    // Whatever the host wrote in it goes too, also a PDF it named by its
    // own rule.
    xtplatform::RemoveDirectoryTree(path_.c_str());
  }
  ProbeFolder(const ProbeFolder&) = delete;
  ProbeFolder& operator=(const ProbeFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + PathSeparator() + name; }

 private:
  std::string path_;
};

// The host is asked for names as an unprobed mode gives them, whatever
// mode was set before.
class UnprobedMode {
 public:
  UnprobedMode() : saved_(std::exchange(PdfMode(), 3)) {}
  ~UnprobedMode() { PdfMode() = saved_; }
  UnprobedMode(const UnprobedMode&) = delete;
  UnprobedMode& operator=(const UnprobedMode&) = delete;

 private:
  std::int32_t saved_;
};

// Converts a throwaway project under the name "dummy" with the target
// "dummy.pdf" and looks at what the host wrote: "dummy.pdf" means the host
// adds the extension (1), "dummy" that it takes the name as given (2),
// neither that it names the file by its own rule (0).
std::int32_t ProbePdfMode() {
  const ProbeFolder folder;
  if (!folder.Made()) return 0;
  const UnprobedMode unprobed;
  const std::int32_t project = NewDummyProject();
  if (project == xtapi::kNoProject) return 0;
  const std::string dummy = folder.File("dummy.qxp");
  if (!SaveProjectAs(dummy)) {
    CloseIfOpen(project);
    return 0;
  }
  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = kConvertToPdf;
  AssignFileTypes(conversion);
  if (SetConversionFile(conversion.source, dummy) != xtapi::kNoError ||
      SetConversionFile(conversion.target, folder.File("dummy.pdf")) != xtapi::kNoError) {
    CloseIfOpen(project);
    return 0;
  }
  // The probe makes the first PDF of a run: the plug-in's own output styles
  // are offered to the host before it, their files written in the probe's
  // folder (no fixed names in a temporary folder that others share). A style
  // the host holds already is refused, which changes nothing for the PDF.
  for (std::int32_t style = 1; style <= 3; ++style) WritePdfStyle(style, folder.Path());
  CreatePdf(true);
  CloseIfOpen(project);
  if (RemoveHostFile(folder.File("dummy.pdf")) != xtapi::kFileNotFound) return 1;
  return RemoveHostFile(folder.File("dummy")) == xtapi::kNoError ? 2 : 0;
}

}  // namespace

std::int32_t CheckPdfMode(std::int32_t mode) {
  if (mode == 0 || mode == 2) return 0;
  if (mode != 3) return 3;
  return ProbePdfMode();
}
