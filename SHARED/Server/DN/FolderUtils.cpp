#include "DN/FolderUtils.h"

#include "CnvTools/FileErrorText.h"
#include "CnvTools/PathFunctions.h"
#include "CnvTools/SetAsideFile.h"
#include "DN/PdfCreation.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "ReportLog.h"
#include "XTension/ConversionActions.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ProgressWindow.h"
#include "platform/win_files.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"

namespace {

// The alert every conversion failure that escaped its worker ends in.
void ReportConversionFailed(const std::string& sourcePath) {
  ShowMessageBox(0, "Conversion failed for file: ", sourcePath, "", "");
}

void LogLine(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

void ReportKeptAsideFailure(const std::string& target) {
  ReportFailureCause("the file at the target cannot be kept aside (" + FileErrorText(GetLastError()) + "): " + target);
}

// Keeps the new result and lets the old file go, or puts the old file back;
// true only when a complete new result stands at the target.
bool Settle(SetAsideFile& kept, bool done) {
  if (done) {
    if (!kept.Commit()) LogLine("The replaced file could not be removed: " + kept.AsidePath());
    return true;
  }
  if (!kept.RollBack()) LogLine("The file that stood at the target is kept as: " + kept.AsidePath());
  return false;
}

bool TargetExists(const std::string& path) {
  bool isFolder = false;
  return pathExists(path, &isFolder) && !isFolder;
}

// The project an export worker opened, closed again unless the action took
// care of it: an unattended run of many files must not keep every document
// whose conversion failed open.
class OpenedSource {
 public:
  // Opens the current conversion's source as a host document.
  OpenedSource() {
    xtapi::XTFileSpec spec{};
    status_ = CurrentConversion().source.GetFileSpec(spec);
    if (status_ != xtapi::kNoError) return;
    const std::int32_t before = CurDocAPI::GetHostDocValue();
    status_ = HostDocFileCall(&spec, xtapi::kOpenNormal);
    if (status_ != xtapi::kNoError) return;
    opened_ = true;
    // A document that was open already is the user's, not this worker's.
    if (CurDocAPI::GetHostDocValue() != before) project_ = CurrentProjectRef();
  }
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;

  bool Opened() const { return opened_; }
  // The host's answer to the open.
  std::int32_t Status() const { return status_; }
  // Closes the project without saving when it is still open.
  void CloseIfOpen() {
    if (project_ == xtapi::kNoProject || ProjectLayoutCount(project_) == 0) return;
    CloseCurrentProject(project_, xtapi::kCloseDiscard);
    project_ = xtapi::kNoProject;
  }

 private:
  bool opened_ = false;
  std::int32_t status_ = xtapi::kNoError;
  std::int32_t project_ = xtapi::kNoProject;
};

// One export worker: the kind's permission and action differ.
bool RunExportWorker(bool permitted, void (*fire)(XTVoidRec*)) {
  OpenedSource source;
  if (!source.Opened()) {
    const std::string path = CurrentConversion().source.Path();
    const std::string extension = getExtension(path, false);
    if (stringsEqual(extension, std::string("qxp"), false) || stringsEqual(extension, std::string("qxd"), false)) {
      ReportFailureCause("cannot be opened as a project (" + HostStatusText(source.Status()) + "): " + path);
    } else {
      // A file of another kind in a folder of projects is no failure.
      SourceSkipped() = true;
      ReportFailureCause("not a project: " + path);
    }
    return false;
  }
  const std::string target = CurrentConversion().target.Path();
  if (TargetExists(target) && !permitted) {
    ReportFailureCause("the target exists and may not be replaced: " + target);
    // Only what this worker opened: a project the user has open keeps its
    // changes.
    source.CloseIfOpen();
    return false;
  }
  // An existing target waits aside while the action makes the new result,
  // and comes back when the action fails: it goes only once a complete
  // result stands in its place.
  SetAsideFile kept(target);
  if (!kept.Ready()) {
    ReportKeptAsideFailure(target);
    source.CloseIfOpen();
    return false;
  }
  LastActionOutcome() = ActionOutcome::kNone;
  fire(nullptr);
  const bool done = LastActionOutcome() == ActionOutcome::kDone && getFileSize(target) > 0;
  if (!done) source.CloseIfOpen();
  return Settle(kept, done);
}

}  // namespace

std::string& ImportTargetPath() {
  static std::string path;
  return path;
}

xtapi::XTFileSpec& KvrFolder() {
  static xtapi::XTFileSpec folder{};
  return folder;
}

std::int32_t RemoveHostFile(const std::string& path) {
  xtapi::XTFileSpec spec{};
  const std::int32_t s1 = pathToFsspec(0, 0, path, &spec, false, false, false, nullptr, false, false, nullptr);
  xtapi::XTStatus s2 = xtapi::kNoError;
  qapi::HostFileObject file = qapi::MakeEmptyFileObject(&s2);
  if (s1 + s2 != 0) return s1 + s2;
  const xtapi::XTStatus s3 = qapi::HostCall<xtapi::xfjo::SetFileObjectSpec>(file.Value(), &spec);
  if (s3 != xtapi::kNoError) return s3;
  const xtapi::XTStatus s4 = qapi::HostCall<xtapi::xfjo::DeleteFileObjectFile>(file.Value());
  return s3 + s4;
}

bool ConvertToKVR() { return RunExportWorker(OverwriteContainers(), &FireExportButton); }
bool ConvertToCoordinates() { return RunExportWorker(OverwriteCoordinates(), &InvokeCoordinatesAction); }
bool ConvertToTgx() { return RunExportWorker(OverwriteTgx(), &InvokeTgxAction); }

bool ConvertFromKVR() {
  ConversionSpec& conversion = CurrentConversion();
  if (conversion.source.FileType() != kFileKvr ||
      (conversion.target.FileType() != kFileQxp && conversion.target.FileType() != kFileQxd) ||
      conversion.kind != kConvertImport) {
    return false;
  }
  if (conversion.source.GetFileSpec(KvrFolder()) != xtapi::kNoError) return false;
  const std::string target = conversion.target.Path();
  ImportTargetPath() = target;
  if (TargetExists(target) && !OverwriteImportResults()) {
    ReportFailureCause("the target exists and may not be replaced: " + target);
    return false;
  }
  // The older project waits aside until the import's project is saved; what
  // a failed import wrote (the untranslated project) is no result, and the
  // older one comes back in its place.
  SetAsideFile kept(target);
  if (!kept.Ready()) {
    ReportKeptAsideFailure(target);
    return false;
  }
  LastActionOutcome() = ActionOutcome::kNone;
  InvokeImportAction(nullptr);
  return Settle(kept, LastActionOutcome() == ActionOutcome::kDone && getFileSize(target) > 0);
}

bool& SourceSkipped() {
  static bool skipped = false;
  return skipped;
}

bool ConvertOneFile(const ConversionSpec& record) {
  SourceSkipped() = false;
  if (!record.IsConsistent(record.kind == kConvertImport)) return false;
  try {
    switch (record.kind) {
      case kConvertToContainer:
        return ConvertToKVR();
      case kConvertToPdf:
        return CreatePdf(false);
      case kConvertToCoordinates:
        return ConvertToCoordinates();
      case kConvertToTgx:
        return ConvertToTgx();
      case kConvertImport:
        return ConvertFromKVR();
      default:
        return false;
    }
  } catch (...) {
    ReportConversionFailed(record.source.PathAsGiven());
    return false;
  }
}

namespace FolderUtils {

bool ProcessConversion(const std::string& sourcePath, const std::string& targetPath, std::int32_t sourceType,
                       std::int32_t targetType) {
  OverwriteImportResults() = true;
  OverwriteContainers() = true;
  OverwritePdf() = true;
  OverwriteCoordinates() = true;
  OverwriteTgx() = true;
  const std::int32_t kind = ConversionKindOf(sourceType, targetType, kFileNone);
  if (kind == kConvertNone) return false;
  const std::uint32_t progress = ProgressWindow::ClearText();
  const auto finish = [progress](bool ok) {
    HostDialogUpdate(progress);
    ResetConversionProgress();
    return ok;
  };

  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = kind;
  AssignFileTypes(conversion);
  if (SetConversionFile(conversion.source, sourcePath) != xtapi::kNoError) {
    return finish(false);
  }
  std::string folder;
  std::string name;
  SplitPath(sourcePath, folder, name, nullptr, false);
  ShowConversionProgress(progress, 1, 1, name, kind);
  if (SetConversionFile(conversion.target, targetPath) != xtapi::kNoError) {
    return finish(false);
  }
  if (kind == kConvertToPdf && PdfMode() == 3) {
    std::string targetFolder;
    std::string targetName;
    if (SplitPath(targetPath, targetFolder, targetName, nullptr, false)) PdfFolderPath() = targetFolder;
    if (!PdfModeProbedInSingleRun()) {
      const ConversionSpec saved = conversion;
      try {
        PdfMode() = CheckPdfMode(3);
      } catch (...) {
        // The mode stays as it was: the host's default naming is assumed.
      }
      PdfModeProbedInSingleRun() = true;
      conversion = saved;
    }
  }

  bool ok = false;
  try {
    ok = ConvertOneFile(conversion);
  } catch (...) {
    ReportConversionFailed(sourcePath);
  }
  return finish(ok);
}

}  // namespace FolderUtils
