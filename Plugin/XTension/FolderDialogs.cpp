#include "XTension/FolderDialogs.h"

#include <algorithm>
#include <array>
#include <string>

#include "DN/FolderConversion.h"
#include "DN/FolderUtils.h"
#include "DN/PdfCreation.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/HostFileSpec.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostDialogs.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DialogCallbacks.h"
#include "XTension/DialogResources.h"
#include "XTension/FileChoosers.h"
#include "XTension/HostRegistration.h"
#include "XTension/Menus.h"
#include "XTension/PendingServices.h"
#include "xtapi/dialogs.h"

namespace {

namespace dr = dialog_resources;

// Custom codes of the overwrite prompts.
constexpr int kKvrOverwritePrompt = 11;
constexpr int kPdfOverwritePrompt = 12;
constexpr int kQxpOverwritePrompt = 13;

// The folder fields are plain text fields, 80 points wide and 26 high, that
// take a path of up to 1000 characters; the numeric range is unused.
constexpr std::int32_t kEditWidth = 80;
constexpr std::int32_t kEditLimit = 1000;
constexpr std::int32_t kEditMinimum = 0;
constexpr std::int32_t kEditMaximum = 100 << 16;
constexpr std::int32_t kEditHeight = 26;

// A folder field: its items, the path option it shows and keeps, and the
// folder reference the conversion reads.
struct FolderField {
  dr::FolderFieldItems items;
  int key;
  xtapi::XTFileSpec& (*reference)();
};

struct FolderDialog {
  std::int32_t resource;
  std::array<FolderField, 2> fields;
  std::size_t fieldCount;
  std::int32_t ok;
  std::int32_t cancel;
  void (*confirmed)(bool recursive);
  // Whether each field holds a folder its reference names. OK is enabled
  // only while all do, so a run never starts on a folder nobody chose.
  std::array<bool, 2> ready{};

  bool AllReady() const {
    return std::all_of(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(fieldCount),
                       [](bool r) { return r; });
  }
};

void EnableItem(std::int32_t item, bool enable, xtapi::XTStatus* status = nullptr) {
  const xtapi::XTStatus s = DebugCheck(qapi::HostCall<xtapi::xcfh::EnableItem>(item, enable ? 1 : 0));
  if (status) *status = s;
}

// The specification of a folder path; false when the host cannot make one
// (a folder that is gone among them).
bool FolderSpecOf(const std::string& path, xtapi::XTFileSpec& spec) {
  xtapi::XTFileSpec made{};
  if (pathToFsspec(0, 0, path, &made, false, false, false, nullptr, false, false, nullptr) != xtapi::kNoError) {
    return false;
  }
  spec = made;
  return true;
}

// Shows the field's option and points its reference at that folder; a field
// left empty (skipped, unset, or a folder the host cannot name) disables
// OK. True when the host call of the branch taken succeeded.
bool ShowFolderOption(FolderDialog& dialog, std::size_t index, bool skip) {
  const FolderField& field = dialog.fields[index];
  const PluginOptions& options = GlobalPluginOptions();
  dialog.ready[index] = false;
  if (!skip && !options.IsDefault(field.key)) {
    const std::string path = options.GetPath(field.key);
    xtapi::XTFileSpec spec{};
    if (FolderSpecOf(path, spec)) {
      field.reference() = spec;
      dialog.ready[index] = true;
      return SetDialogItemText(field.items.edit, path) == xtapi::kNoError;
    }
  }
  xtapi::XTStatus status = xtapi::kNoError;
  EnableItem(dialog.ok, false, &status);
  return status == xtapi::kNoError;
}

// The host's folder chooser, starting at the field's folder; a chosen
// folder becomes the field's option (saved), reference and text. A
// cancelled choice changes nothing.
void SelectFolder(FolderDialog& dialog, std::size_t index) {
  const FolderField& field = dialog.fields[index];
  PluginOptions& options = GlobalPluginOptions();
  std::string path = options.GetPath(field.key);
  // A stored path too long to start the chooser from starts it nowhere.
  if (path.size() >= kBrowsePathCapacity) path.clear();
  if (ShowAlert("Select folder", path) != xtapi::kNoError) return;
  xtapi::XTFileSpec spec{};
  std::string chosen;
  if (!FolderSpecOf(path, spec) || fsspecToPath(chosen, spec) != xtapi::kNoError || chosen.empty()) return;
  field.reference() = spec;
  options.SetPath(field.key, chosen, true, true);
  SetDialogItemText(field.items.edit, chosen);
  dialog.ready[index] = true;
  if (dialog.AllReady()) EnableItem(dialog.ok, true);
}

// Typing into a field is undone: folders are chosen, never typed.
void RestoreFolderItem(const FolderDialog& dialog, std::size_t index) {
  const FolderField& field = dialog.fields[index];
  SetDialogItemText(field.items.edit, dialog.ready[index] ? GlobalPluginOptions().GetPath(field.key) : "");
}

bool IsRecursiveRun() {
  const PluginOptions& options = GlobalPluginOptions();
  return options.IsExtendedInterface() && options.IsRecursiveDirScan();
}

// The PDF folder is the text its field shows; an unreadable field keeps the
// folder as it was.
void TakePdfFolder(std::int32_t item) {
  std::string path;
  if (GetDialogItemText(item, path) == xtapi::kNoError) PdfFolderPath() = path;
}

void RunKvrExport(bool recursive) {
  if (ConfirmTargetOverwrite(kOverwriteContainers, KvrFolder(), recursive, kKvrOverwritePrompt)) {
    ConvertFolderToKVR(KvrFolder(), recursive);
  }
}

void RunPdfExport(bool recursive) {
  TakePdfFolder(dr::kPdfTargetField.edit);
  if (ConfirmTargetOverwrite(kOverwritePdfFiles, KvrFolder(), recursive, kPdfOverwritePrompt)) {
    ConvertFolderToPdf(KvrFolder(), recursive);
  }
}

// Restores the finished alert however the container run ends.
class FinishedAlertHeld {
 public:
  FinishedAlertHeld() { ShowFinishedAlert() = false; }
  ~FinishedAlertHeld() { ShowFinishedAlert() = true; }
  FinishedAlertHeld(const FinishedAlertHeld&) = delete;
  FinishedAlertHeld& operator=(const FinishedAlertHeld&) = delete;
};

// Both questions are asked before anything runs: a cancelled PDF question
// converts nothing. One "Conversion finished." follows the PDF files.
void RunKvrPdfExport(bool recursive) {
  TakePdfFolder(dr::kKvrPdfPdfField.edit);
  if (!ConfirmTargetOverwrite(kOverwriteContainers, KvrFolder(), recursive, kKvrOverwritePrompt) ||
      !ConfirmTargetOverwrite(kOverwritePdfFiles, HostDocFolder(), recursive, kPdfOverwritePrompt)) {
    return;
  }
  {
    const FinishedAlertHeld held;
    ConvertFolderToKVR(KvrFolder(), recursive);
  }
  ConvertFolderToPdf(HostDocFolder(), recursive);
}

void RunImport(bool recursive) {
  if (ConfirmTargetOverwrite(kOverwriteHostDocuments, HostDocFolder(), recursive, kQxpOverwritePrompt)) {
    ConvertFolderFromKVR(KvrFolder(), recursive);
  }
}

FolderDialog& KvrTargetDialog() {
  static FolderDialog dialog{dr::kKvrTarget,
                             {{{dr::kKvrTargetField, PluginOptions::kTargetKVRPath, &KvrFolder}}},
                             1,
                             dr::kTargetOk,
                             dr::kTargetCancel,
                             &RunKvrExport};
  return dialog;
}

FolderDialog& PdfTargetDialog() {
  static FolderDialog dialog{dr::kPdfTarget,
                             {{{dr::kPdfTargetField, PluginOptions::kTargetPDFPath, &KvrFolder}}},
                             1,
                             dr::kTargetOk,
                             dr::kTargetCancel,
                             &RunPdfExport};
  return dialog;
}

FolderDialog& KvrPdfTargetDialog() {
  static FolderDialog dialog{dr::kKvrPdfTarget,
                             {{{dr::kKvrPdfKvrField, PluginOptions::kTargetKVRPath, &KvrFolder},
                               {dr::kKvrPdfPdfField, PluginOptions::kTargetPDFPath, &HostDocFolder}}},
                             2,
                             dr::kTargetOk,
                             dr::kTargetCancel,
                             &RunKvrPdfExport};
  return dialog;
}

FolderDialog& ImportFoldersDialog() {
  static FolderDialog dialog{dr::kImportFolders,
                             {{{dr::kImportSourceField, PluginOptions::kSourceKVRPath, &KvrFolder},
                               {dr::kImportTargetField, PluginOptions::kTargetBookPath, &HostDocFolder}}},
                             2,
                             dr::kImportOk,
                             dr::kImportCancel,
                             &RunImport};
  return dialog;
}

void HandleMessage(FolderDialog& dialog, xtapi::XTDialogRec& record) {
  if (NameDialogResource(record, dialog.resource)) return;
  switch (record.message) {
    case xtapi::kDialogSetUp:
      for (std::size_t i = 0; i < dialog.fieldCount; ++i) {
        const dr::FolderFieldItems& items = dialog.fields[i].items;
        EnableItem(items.select, true);
        DebugCheck(qapi::HostCall<xtapi::xcfh::SetUpEditItem>(items.edit, xtapi::xcfh::kEditPlainText, kEditWidth,
                                                              kEditLimit, kEditMinimum, kEditMaximum, kEditHeight));
      }
      record.handled = 1;
      break;
    case xtapi::kDialogShown: {
      const bool shown = ShowFolderOption(dialog, 0, false);
      if (dialog.fieldCount > 1) ShowFolderOption(dialog, 1, !shown);
      break;
    }
    case xtapi::kDialogItemHit:
      for (std::size_t i = 0; i < dialog.fieldCount; ++i) {
        if (record.itemId == dialog.fields[i].items.select) SelectFolder(dialog, i);
      }
      if (record.itemId == dialog.ok) EndCurrentDialog(xtapi::kDialogResultConfirm);
      if (record.itemId == dialog.cancel) EndCurrentDialog(xtapi::kDialogResultCancel);
      break;
    case xtapi::kDialogItemEdited:
      for (std::size_t i = 0; i < dialog.fieldCount; ++i) {
        if (record.itemId == dialog.fields[i].items.edit) RestoreFolderItem(dialog, i);
      }
      break;
    case xtapi::kDialogConfirmed:
      // Only OK confirms, and it is enabled only while every folder is
      // chosen; a dialog closed as confirmed any other way runs nothing.
      if (dialog.AllReady()) dialog.confirmed(IsRecursiveRun());
      break;
    default:
      break;
  }
}

}  // namespace

XTStatus KvrTargetDialogProc(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) { HandleMessage(KvrTargetDialog(), r); });
}

XTStatus PdfTargetDialogProc(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) { HandleMessage(PdfTargetDialog(), r); });
}

XTStatus KvrPdfTargetDialogProc(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) { HandleMessage(KvrPdfTargetDialog(), r); });
}

XTStatus ImportFoldersDialogProc(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) { HandleMessage(ImportFoldersDialog(), r); });
}

bool ConfirmTargetOverwrite(std::int32_t selector, const xtapi::XTFileSpec& folder, bool recursive, int promptCode) {
  bool* const permission = selector == 0 || selector == 1     ? &OverwriteImportResults()
                           : selector == kOverwriteContainers ? &OverwriteContainers()
                           : selector == kOverwritePdfFiles   ? &OverwritePdf()
                                                              : nullptr;
  if (!permission) return false;
  // Results go below a folder named after the run's source folder when
  // that option is on: an export's source is the chosen source folder, an
  // import's the container folder.
  std::string subPath;
  if (GlobalPluginOptions().IsIncludeSourceFolderInTarget()) {
    fsspecName(selector <= 1 ? KvrFolder() : ExportSourceFolder(), subPath);
  }
  if (!CheckSourceFolder(folder, selector, recursive, subPath)) {
    *permission = true;
    return true;
  }
  // The flag tells a cancel from a "keep" answer of this prompt alone.
  OverwritePromptCancelled() = false;
  std::int32_t answer = 0;
  DebugCheck(qapi::HostCall<xtapi::xcfh::OpenModalDialog>(CustomCode(promptCode), &answer));
  if (answer == xtapi::kDialogAnswerCancelled) {
    if (OverwritePromptCancelled()) {
      OverwritePromptCancelled() = false;
      return false;
    }
    *permission = false;
    return true;
  }
  if (answer == xtapi::kDialogAnswerConfirmed) {
    *permission = true;
    return true;
  }
  return false;
}
