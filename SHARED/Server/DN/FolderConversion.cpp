#include "DN/FolderConversion.h"

#include <iomanip>
#include <map>
#include <optional>

#include "BatchSettings.h"
#include "CnvTools/PathFunctions.h"
#include "CnvTools/SetAsideFile.h"
#include "DN/FolderUtils.h"
#include "DN/PdfCreation.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/HostText.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "ReportLog.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/PendingServices.h"
#include "XTension/ProgressWindow.h"
#include "platform/interrupt.h"
#include "platform/win_files.h"
#include "xtapi/documents.h"

namespace {

const char* const kExtensions[] = {"qxp", "qxd", "kvr", "pdf", "log", "coo", "tgx", ""};

std::string ExtensionOf(std::int32_t type) {
  return type >= kFileQxp && type <= kFileNone ? kExtensions[type] : "";
}

void LogLine(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

// A file the run could not convert: why (when known), then its path.
void LogNotConverted(const std::string& path, const std::string& reason) {
  if (!reason.empty()) LogLine(reason);
  LogLine(path + " not converted!");
}

std::string PathOf(const xtapi::XTFileSpec& spec) {
  std::string path;
  if (fsspecToPath(path, spec) != xtapi::kNoError) path.clear();
  return path;
}

void ClearParamTexts() { setHostParamTexts("", "", "", ""); }

bool IsHiddenOrSystem(const WIN32_FIND_DATAA& found) {
  return (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

bool IsFolder(const WIN32_FIND_DATAA& found) { return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// An enumeration that closes itself.
class FolderSearch {
 public:
  FolderSearch(const std::string& pattern, WIN32_FIND_DATAA& found)
      : handle_(FindFirstFileA(pattern.c_str(), &found)) {}
  ~FolderSearch() {
    if (Found()) FindClose(handle_);
  }
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;
  bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAA& found) { return FindNextFileA(handle_, &found) != FALSE; }

 private:
  HANDLE handle_;
};

// The scan of one folder (path as text, so that no path is ever cut to a
// fixed buffer): 1 for a check-only hit, else 0; the list grows.
std::uint32_t ScanPath(std::string path, std::int32_t type, bool recursive, bool checkOnly) {
  std::vector<std::string>& list = ConversionFileList();
  trimTrailing(path, '\\');
  WIN32_FIND_DATAA found{};
  {
    const FolderSearch single(path, found);
    if (single.Found() && !IsFolder(found) && !IsHiddenOrSystem(found)) {
      // One source file, whatever its extension.
      if (checkOnly) return 1;
      list.push_back(path);
      return 0;
    }
  }
  FolderSearch search(path + "\\*", found);
  if (!search.Found()) return 0;
  const std::string extension = ExtensionOf(type);
  do {
    const std::string name = found.cFileName;
    const std::string full = path + "\\" + name;
    if (IsFolder(found)) {
      // A linked folder is never entered: a link back up would loop.
      if (!recursive || name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      // A check looks for existing results in the sub-folders too: the
      // question must come before the pre-check removes any of them.
      if (ScanPath(full, type, recursive, checkOnly) != 0) return 1;
      continue;
    }
    if (type == kFileQxp || type == kFileQxd) {
      if (checkOnly) {
        if (IsHostDocument(full)) return 1;
        continue;
      }
    } else {
      if (!stringsEqual(getExtension(name, false), extension, false)) continue;
      if (checkOnly) return 1;
    }
    if (!IsHiddenOrSystem(found)) list.push_back(full);
  } while (search.Next(found));
  return 0;
}

// Where one source file's result goes, by the run's kind and the folder
// options; the reason when it cannot be named.
struct TargetNaming {
  std::string root;        // the kind's target folder
  std::string sourceRoot;  // the scanned folder (the folder of a single source file)
  std::string extension;   // of the target type
  bool mapFolders = false;
  bool includeSourceFolder = false;

  std::optional<std::string> TargetOf(const std::string& sourcePath, std::string& reason) const {
    std::string folder;
    std::string name;
    if (!SplitPath(sourcePath, folder, name, nullptr, false)) {
      reason = "Split path error => conversion failed!";
      return std::nullopt;
    }
    std::string targetName = name;
    if (!hasExtension(targetName, extension, true, true)) {
      reason = "Replace extension error => conversion failed!";
      return std::nullopt;
    }
    if (!mapFolders && !includeSourceFolder) return root + "\\" + targetName;
    std::string targetFolder = root;
    if (includeSourceFolder) {
      std::string parent;
      std::string last;
      if (SplitPath(sourceRoot, parent, last, nullptr, true) && !last.empty()) targetFolder += "\\" + last;
    }
    if (!mapFolders || sourcePath.size() <= sourceRoot.size() ||
        !stringsEqual(sourcePath.substr(0, sourceRoot.size()), sourceRoot, false)) {
      return targetFolder + "\\" + targetName;
    }
    std::string target = targetFolder + sourcePath.substr(sourceRoot.size());
    if (!hasExtension(target, extension, true, true)) {
      reason = "Replace extension error => conversion failed!";
      return std::nullopt;
    }
    return target;
  }
};

// Creates the folder of a target when it is missing.
void PrepareTargetFolder(const std::string& target) {
  std::string folder;
  std::string name;
  if (!SplitPath(target, folder, name, nullptr, true)) return;
  bool isFolder = false;
  if (pathExists(folder, &isFolder)) {
    if (!isFolder) LogLine("Target is not a folder but a file having the same name!");
    return;
  }
  if (!MakeFolderTree(folder)) LogLine("Unable to create missing target folders!");
}

// The permission that lets this run replace an existing result of its kind.
bool MayReplaceTargets(std::int32_t targetType) {
  switch (targetType) {
    case kFileKvr:
      return OverwriteContainers();
    case kFilePdf:
      return OverwritePdf();
    case kFileQxp:
    case kFileQxd:
      return OverwriteImportResults();
    default:
      return false;
  }
}

// Looks at the existing targets the run may replace, named exactly as the
// conversion will name them: those that cannot be moved go to
// ProtectedTargetList(). None is removed here: each stays until its file's
// conversion has a complete result to put in its place (see the workers);
// answers how many the run may replace.
std::uint32_t CollectProtectedTargets(const std::vector<std::optional<std::string>>& targets,
                                      std::int32_t targetType) {
  ProtectedTargetList().clear();
  if (!MayReplaceTargets(targetType)) return 0;
  std::uint32_t replaceable = 0;
  for (const auto& target : targets) {
    bool isFolder = false;
    if (!target || !pathExists(*target, &isFolder) || isFolder) continue;
    // Moved aside and straight back: what the worker will do with it.
    SetAsideFile probe(*target);
    if (probe.Ready() && probe.RollBack()) {
      ++replaceable;
    } else {
      ProtectedTargetList().push_back(*target);
    }
  }
  return replaceable;
}

std::string FoldCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string TargetRootOf(std::int32_t kind) {
  switch (kind) {
    case kConvertToContainer:
    case kConvertToCoordinates:
    case kConvertToTgx:
      return PathOf(KvrFolder());
    case kConvertImport:
      return PathOf(HostDocFolder());
    case kConvertToPdf:
      return PdfFolderPath();
    default:
      return {};
  }
}

void ProbePdfModeOnce() {
  if (PdfMode() != 3 || PdfModeProbedInFolderRun()) return;
  const ConversionSpec saved = CurrentConversion();
  try {
    PdfMode() = CheckPdfMode(3);
  } catch (...) {
    // The mode stays as it was: the host's default naming is assumed.
  }
  PdfModeProbedInFolderRun() = true;
  CurrentConversion() = saved;
}

// Runs one folder conversion entry point: the alert at its end, or the
// failure alert when the conversion threw.
// The source folder is named before the run: an import moves KvrFolder()
// to each container it reads.
template <typename Run>
void RunEntryPoint(Run run, const char* failure, const xtapi::XTFileSpec& sourceFolder) {
  const std::string sourcePath = PathOf(sourceFolder);
  try {
    run();
    if (ShowFinishedAlert()) ShowMessageBox(0, "Conversion finished.", "", "", "", true);
    ClearParamTexts();
  } catch (...) {
    ShowMessageBox(0, failure, sourcePath, "", "");
    ClearParamTexts();
  }
}

}  // namespace

std::vector<std::string>& ConversionFileList() {
  static std::vector<std::string> list;
  return list;
}

std::vector<std::string>& ProtectedTargetList() {
  static std::vector<std::string> list;
  return list;
}

xtapi::XTFileSpec& HostDocFolder() {
  static xtapi::XTFileSpec folder{};
  return folder;
}

bool& ShowFinishedAlert() {
  static bool show = true;
  return show;
}

bool MakeFolderTree(const std::string& folder) {
  bool isFolder = false;
  // A drive's root is there when its drive is.
  if (!folder.empty() && folder.back() == ':') return true;
  if (pathExists(folder, &isFolder)) return isFolder;
  std::string parent;
  std::string name;
  if (!SplitPath(folder, parent, name, nullptr, true) || !MakeFolderTree(parent)) return false;
  return createDirectory(folder) || (pathExists(folder, &isFolder) && isFolder);
}

bool IsHostDocument(const std::string& path) {
  xtapi::XTFileSpec spec{};
  if (pathToFsspec(0, 0, path, &spec, false, false, false, nullptr, false, false, nullptr) != xtapi::kNoError) {
    return false;
  }
  const std::int32_t documentsBefore = CurDocAPI::GetHostDocValue();
  if (HostDocFileCall(&spec, xtapi::kOpenSecondMode) != xtapi::kNoError) return false;
  // A project the user has open already is only brought to the front: it
  // stays open, with whatever changes it holds.
  if (CurDocAPI::GetHostDocValue() != documentsBefore) CloseCurrentProject(-1, xtapi::kCloseDiscard);
  return true;
}

bool ReportBatchProgress(std::int32_t count) {
  const BatchSettings& settings = BatchSettings::Instance();
  if (!settings.IsRunning()) return false;
  return BatchSettings::Instance().SetCount(count, true, true);
}

std::uint32_t ScanSourceFolder(const xtapi::XTFileSpec& folder, std::int32_t type, bool recursive, bool checkOnly,
                               const std::string& subPath) {
  std::string path = PathOf(folder);
  if (path.empty()) return checkOnly ? 0 : static_cast<std::uint32_t>(ConversionFileList().size());
  if (!subPath.empty()) path += "\\" + subPath;
  const std::uint32_t hit = ScanPath(path, type, recursive, checkOnly);
  return checkOnly ? hit : static_cast<std::uint32_t>(ConversionFileList().size());
}

bool CheckSourceFolder(const xtapi::XTFileSpec& folder, std::int32_t type, bool recursive, const std::string& subPath) {
  return ScanSourceFolder(folder, type, recursive, true, subPath) != 0;
}

void ConvertFolder(const xtapi::XTFileSpec& sourceFolder, const xtapi::XTFileSpec& /*targetFolder*/,
                   std::int32_t sourceType, std::int32_t targetType, bool recursive) {
  const std::int32_t kind = ConversionKindOf(sourceType, targetType, kFileNone);
  // A request to stop the process starts nothing new.
  if (kind == kConvertNone || xtplatform::InterruptRequested() != 0) return;
  ConversionFileList().clear();
  const std::uint32_t count = ScanSourceFolder(sourceFolder, sourceType, recursive, false, "");
  if (count == 0) return;
  const std::vector<std::string> files = ConversionFileList();

  // The folder whose sub-folders are mirrored: a single source file's own.
  std::string sourceRoot = PathOf(sourceFolder);
  trimTrailing(sourceRoot, '\\');
  if (files.size() == 1 && files.front() == sourceRoot) {
    std::string name;
    SplitPath(files.front(), sourceRoot, name, nullptr, true);
  }
  const std::uint32_t progress = ProgressWindow::ClearText();

  const PluginOptions& options = GlobalPluginOptions();
  const TargetNaming naming{TargetRootOf(kind), sourceRoot, ExtensionOf(targetType),
                            options.IsMapSourceFoldersToTarget(), options.IsIncludeSourceFolderInTarget()};
  std::vector<std::optional<std::string>> targets;
  std::vector<std::string> reasons(files.size());
  targets.reserve(files.size());
  // Two sources whose targets coincide: the first keeps it.
  std::map<std::string, std::size_t> firstOfTarget;
  for (std::size_t i = 0; i < files.size(); ++i) {
    targets.push_back(naming.TargetOf(files[i], reasons[i]));
    if (!targets.back()) continue;
    const auto [first, inserted] = firstOfTarget.emplace(FoldCase(*targets.back()), i);
    if (!inserted) {
      reasons[i] = "Target " + *targets.back() + " is the target of " + files[first->second] + " already";
      targets.back().reset();
    }
  }

  CollectProtectedTargets(targets, targetType);
  if (!ProtectedTargetList().empty()) {
    ShowMessageBox(0, "Overwrite not allowed for " + std::to_string(ProtectedTargetList().size()) +
                          " files in your target!",
                   "\nChange attributes or rename on request.", "", "");
  }
  if (BatchSettings::Instance().IsRunning()) {
    BatchSettings::Instance().SetTotal(static_cast<int>(count), true, true);
    BatchSettings::Instance().SetCount(0, true, true);
  }
  ReportLog() << "\n\n#####\n##### IMPORT/EXPORT-FILES #####\n#####\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    ReportLog() << std::setw(8) << i + 1 << ".) " << files[i] << '\n';
    ReportLog().flush();
  }

  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = kind;
  AssignFileTypes(conversion);
  std::size_t converted = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Asked to stop: the file in hand was finished (or put back as it was),
    // the rest is left for another run.
    if (xtplatform::InterruptRequested() != 0) {
      LogLine("\n##### Interrupted before file " + std::to_string(i + 1) + " of " + std::to_string(count) + " #####");
      break;
    }
    const std::string& source = files[i];
    if (SetConversionFile(conversion.source, source) != xtapi::kNoError) {
      LogNotConverted(source, "Set source error => conversion failed!");
      continue;
    }
    std::string folder;
    std::string name;
    SplitPath(source, folder, name, nullptr, false);
    ShowConversionProgress(progress, static_cast<std::int32_t>(count), static_cast<std::int32_t>(i + 1), name, kind);
    if (!targets[i]) {
      LogNotConverted(source, reasons[i]);
      continue;
    }
    if (naming.mapFolders || naming.includeSourceFolder) PrepareTargetFolder(*targets[i]);
    if (SetConversionFile(conversion.target, *targets[i]) != xtapi::kNoError) {
      LogNotConverted(source, "Set target error => conversion failed!");
      continue;
    }
    if (kind == kConvertToPdf) ProbePdfModeOnce();
    bool ok = false;
    try {
      ok = ConvertOneFile(conversion);
    } catch (...) {
      ShowMessageBox(0, "Conversion failed for file: ", source, "", "");
    }
    if (ok) {
      ++converted;
    } else if (SourceSkipped()) {
      LogLine(source + " skipped: not a project");
    } else {
      LogNotConverted(source, "");
    }
    ClearParamTexts();
    ReportBatchProgress(static_cast<std::int32_t>(i + 1));
  }
  LogLine("\n##### " + std::to_string(converted) + " of " + std::to_string(count) + " files converted #####");
  HostDialogUpdate(progress);
  ResetConversionProgress();
}

void ConvertFolderToKVR(const xtapi::XTFileSpec& targetFolder, bool recursive) {
  RunEntryPoint([&] { ConvertFolder(ExportSourceFolder(), targetFolder, kFileQxp, kFileKvr, recursive); },
                "Export failed for folder: ", ExportSourceFolder());
}

void ConvertFolderToPdf(const xtapi::XTFileSpec& targetFolder, bool recursive) {
  RunEntryPoint([&] { ConvertFolder(ExportSourceFolder(), targetFolder, kFileQxp, kFilePdf, recursive); },
                "Export failed for folder: ", ExportSourceFolder());
}

void ConvertFolderFromKVR(const xtapi::XTFileSpec& /*ignored*/, bool recursive) {
  RunEntryPoint([&] { ConvertFolder(KvrFolder(), HostDocFolder(), kFileKvr, kFileQxp, recursive); },
                "Import failed for folder: ", KvrFolder());
}
