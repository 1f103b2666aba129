// Dialog table: the plug-ins' modal and modeless dialogs (ui/Dialogs) and the
// calls on their items, the progress control, and the folder chooser. Both
// take their answers from the UI script (clicks, typing, folder choices);
// without one a dialog is confirmed and the chooser confirms the folder it
// was shown first.
#include <cctype>
#include <filesystem>

#include "model/Fixed.h"
#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/filespec.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The modal run, the end of a dialog and modeless creation are handed to the host's dialog code;
// this table only adds kNotAvailable when no host is current.
XTStatus OpenModalDialog(std::uint32_t callbackCode, std::int32_t* answer) {
  Host* const host = Host::Current();
  return host ? RunModalDialog(*host, callbackCode, answer) : xtapi::kNotAvailable;
}

XTStatus EndDialog(std::int32_t result) {
  Host* const host = Host::Current();
  return host ? EndCurrentDialog(*host, result) : xtapi::kNotAvailable;
}

XTStatus CreateModeless(std::uint32_t callbackCode, std::uint32_t* dialog) {
  Host* const host = Host::Current();
  return host ? CreateModelessDialog(*host, callbackCode, dialog) : xtapi::kNotAvailable;
}

// The open dialog of a handle, journalling a call that names none.
HostDialog* DialogOf(Host& host, std::uint32_t handle, const char* call) {
  HostDialog* const dialog = host.Ui().Dialogs().Find(handle);
  if (!dialog) host.GetJournal().Add(call, "dialog=" + std::to_string(handle) + " unknown");
  return dialog;
}

XTStatus ShowDialogWindow(std::uint32_t handle) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  // Showing only journals the dialog's name; nothing in the dialog changes.
  const HostDialog* const dialog = DialogOf(*host, handle, "show-dialog");
  if (!dialog) return xtapi::kParamError;
  host->GetJournal().Add("show-dialog", dialog->Name());
  return xtapi::kNoError;
}

XTStatus BeginDialogWork(std::uint32_t handle, std::uint32_t* previous) {
  Host* const host = Host::Current();
  if (!host || !previous) return xtapi::kParamError;
  const HostDialog* const dialog = DialogOf(*host, handle, "begin-dialog-work");
  if (!dialog) return xtapi::kParamError;
  DialogRegistry& dialogs = host->Ui().Dialogs();
  *previous = dialogs.Current();
  dialogs.SetCurrent(handle);
  host->GetJournal().Add("begin-dialog-work", dialog->Name());
  return xtapi::kNoError;
}

XTStatus EndDialogWork(std::uint32_t previous) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  DialogRegistry& dialogs = host->Ui().Dialogs();
  // Restores whatever handle it is given without checking it; the journal says closed when the
  // dialog that was current no longer exists.
  const HostDialog* const left = dialogs.Find(dialogs.Current());
  dialogs.SetCurrent(previous);
  host->GetJournal().Add("end-dialog-work", left ? left->Name() : "closed");
  return xtapi::kNoError;
}

// The item of the current dialog that an item call names; journals and
// answers the refusal when there is none (or it is of another kind).
struct ItemCall {
  Host* host = nullptr;
  HostDialog* dialog = nullptr;
  DialogItem* item = nullptr;
  // Any value but kNoError means refusal; dialog and item can then be null, so callers return it
  // before using them.
  XTStatus refused = xtapi::kNoError;
};

template <typename Accepts>
ItemCall FindItem(const char* call, std::int32_t id, Accepts accepts) {
  ItemCall found;
  found.host = Host::Current();
  if (!found.host) {
    found.refused = xtapi::kNotAvailable;
    return found;
  }
  DialogRegistry& dialogs = found.host->Ui().Dialogs();
  found.dialog = dialogs.Find(dialogs.Current());
  const std::string where = "item=" + std::to_string(id);
  if (!found.dialog) {
    found.host->GetJournal().Add(call, where + " refused (no current dialog)");
    found.refused = xtapi::kParamError;
    return found;
  }
  found.item = found.dialog->Item(id);
  if (!found.item || !accepts(*found.item)) {
    found.host->GetJournal().Add(call, found.dialog->Name() + " " + where + " refused (" +
                                           (found.item ? "not that kind of item" : "no such item") + ")");
    found.refused = xtapi::kParamError;
  }
  return found;
}

// Dereferences dialog and item, so it is only called after refused was checked.
void Note(const ItemCall& call, const char* kind, const std::string& what) {
  call.host->GetJournal().Add(kind, call.dialog->Name() + " item=" + std::to_string(call.item->id) + " " + what);
}

XTStatus SetItemText(std::int32_t id, std::uint32_t text) {
  // Any item kind accepts text.
  const ItemCall call = FindItem("dialog-item", id, [](const DialogItem&) { return true; });
  if (call.refused) return call.refused;
  const auto value = HostStringText(call.host->State(), text);
  // A handle with no text is refused without a journal line, and the item keeps its old text.
  if (!value) return xtapi::kParamError;
  call.item->text = *value;
  Note(call, "dialog-item", "text=" + JournalText(*value));
  return xtapi::kNoError;
}

XTStatus GetItemText(std::int32_t id, std::uint32_t* text) {
  const ItemCall call = FindItem("dialog-item", id, [](const DialogItem&) { return true; });
  if (call.refused) return call.refused;
  if (!text) return xtapi::kParamError;
  *text = call.host->State().objects.NewString(call.item->text);
  return xtapi::kNoError;
}

XTStatus SetUpEditItem(std::int32_t id, std::int32_t flags, std::int32_t width, std::int32_t limit,
                       std::int32_t minimum, std::int32_t maximum, std::int32_t height) {
  const ItemCall call = FindItem("dialog-item", id, [](const DialogItem& item) { return item.IsEdit(); });
  if (call.refused) return call.refused;
  // Only limit is stored; flags, width, range and height are just journalled, with maximum shown
  // as fixed-point text and minimum as a plain integer.
  const std::string shown = "edit flags=" + std::to_string(flags) + " width=" + std::to_string(width) +
                            " limit=" + std::to_string(limit) + " range=" + std::to_string(minimum) + ".." +
                            model::FixedText(maximum) + " height=" + std::to_string(height);
  // A negative limit, width or height is refused and journalled; the range is not checked.
  if (limit < 0 || width < 0 || height < 0) {
    Note(call, "dialog-item", shown + " refused");
    return xtapi::kParamError;
  }
  call.item->limit = limit;
  Note(call, "dialog-item", shown);
  return xtapi::kNoError;
}

XTStatus SetItemValue(std::int32_t id, std::int32_t value) {
  const ItemCall call =
      FindItem("dialog-item", id, [](const DialogItem& item) { return item.kind == xtapi::kItemCheckBox; });
  if (call.refused) return call.refused;
  call.item->value = value;
  Note(call, "dialog-item", "value=" + std::to_string(value));
  return xtapi::kNoError;
}

XTStatus GetItemValue(std::int32_t id, std::int32_t* value) {
  const ItemCall call =
      FindItem("dialog-item", id, [](const DialogItem& item) { return item.kind == xtapi::kItemCheckBox; });
  if (call.refused) return call.refused;
  if (!value) return xtapi::kParamError;
  *value = call.item->value;
  return xtapi::kNoError;
}

XTStatus EnableItem(std::int32_t id, std::int32_t enable) {
  const ItemCall call = FindItem("dialog-item", id, [](const DialogItem& item) { return item.IsClickable(); });
  if (call.refused) return call.refused;
  // Any non-zero enable turns the item on.
  call.item->enabled = enable != 0;
  Note(call, "dialog-item", enable ? "enabled" : "disabled");
  return xtapi::kNoError;
}

XTStatus SetCancelItem(std::int32_t id) {
  const ItemCall call = FindItem("dialog-item", id, [](const DialogItem& item) { return item.IsClickable(); });
  if (call.refused) return call.refused;
  // The cancel item must be clickable; the dialog keeps one cancel id, replaced by each call.
  call.dialog->cancelItem = id;
  Note(call, "dialog-item", "cancel");
  return xtapi::kNoError;
}

// The timer goes to the current dialog; the last two arguments are ignored and the interval must
// be positive.
XTStatus SetDialogTimer(std::int32_t interval, std::int32_t, std::int32_t) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  DialogRegistry& dialogs = host->Ui().Dialogs();
  HostDialog* const dialog = dialogs.Find(dialogs.Current());
  if (!dialog || interval <= 0) {
    host->GetJournal().Add("dialog-timer", std::to_string(interval) + " refused");
    return xtapi::kParamError;
  }
  dialog->timer = interval;
  host->GetJournal().Add("dialog-timer", dialog->Name() + " " + std::to_string(interval));
  return xtapi::kNoError;
}

XTStatus SetProgress(std::int32_t id, std::int32_t maximum, std::int32_t value) {
  const ItemCall call = FindItem("dialog-progress", id, [](const DialogItem& item) { return item.IsProgress(); });
  if (call.refused) return call.refused;
  const std::string shown = std::to_string(value) + "/" + std::to_string(maximum);
  // Needs a positive maximum and a value from 0 to maximum: 5/10 is stored and shown, while 11/10
  // or any value with maximum 0 is refused; the item's maximum and value change only on
  // acceptance, before the UI shows the progress.
  if (maximum <= 0 || value < 0 || value > maximum) {
    Note(call, "dialog-progress", shown + " refused");
    return xtapi::kParamError;
  }
  call.item->maximum = maximum;
  call.item->value = value;
  Note(call, "dialog-progress", shown);
  call.host->Ui().ShowProgress(*call.dialog);
  return xtapi::kNoError;
}

std::string TextOf(Host& host, std::uint32_t string) {
  // Handle 0 or one with no text gives an empty string; other text is converted to Windows-1252.
  const auto text = string ? HostStringText(host.State(), string) : std::nullopt;
  return text ? model::Utf16ToWindows1252(*text) : std::string();
}

XTStatus BrowseFolder(std::uint32_t prompt, std::uint32_t initialFolder, std::uint32_t, std::int16_t* volume,
                      std::int32_t* folderId) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (!volume || !folderId) return xtapi::kParamError;
  const std::string initial = TextOf(*host, initialFolder);
  std::string call = JournalText(model::Windows1252ToUtf16(TextOf(*host, prompt))) +
                     " initial=" + JournalText(model::Windows1252ToUtf16(initial));
  // Every outcome is journalled with the prompt and initial folder before its status is returned.
  const auto finish = [&](const std::string& outcome, XTStatus status) {
    host->GetJournal().Add("browse-folder", call + " -> " + outcome);
    return status;
  };
  if (const auto fault = InjectedFault(*host, "browse-folder"))
    return finish("fails " + std::to_string(*fault), *fault);

  // No scripted entry means the chooser confirms the initial folder; a scripted entry with no
  // value means the script cancelled.
  const std::optional<std::optional<std::string>> scripted = host->Ui().TakeFolder();
  std::optional<std::string> chosen = scripted ? *scripted : std::optional<std::string>(initial);
  // No folder, an empty one or one of spaces only is a cancel.
  if (!chosen || chosen->find_first_not_of(' ') == std::string::npos) return finish("cancel", xtapi::kUserCanceled);

  // The choice must resolve to an absolute Windows path whose native form is an existing
  // directory; anything else is kFolderNotFound, with the raw choice journalled.
  const std::optional<std::string> folder = model::AbsoluteWindowsPath(*chosen);
  const auto native = folder ? model::NativePath(*folder) : std::nullopt;
  std::error_code error;
  if (!native || !std::filesystem::is_directory(*native, error)) {
    return finish(*chosen + " (no such folder)", xtapi::kFolderNotFound);
  }
  *volume = static_cast<std::int16_t>(-(std::toupper(static_cast<unsigned char>((*folder)[0])) - 'A' + 1));
  *folderId = folder->size() == 3 ? xtapi::kRootFolderId : host->State().specs.FolderId(*folder);
  return finish(*folder, xtapi::kNoError);
}

}  // namespace

// CreateModelessDialog is bound to the local CreateModeless, and the progress entry belongs to the
// xzhe table, not xcfh.
void InstallDialogTable(TableRegistry& tables) {
  DefineEntry<xtapi::xcfh::OpenModalDialog>(tables, &OpenModalDialog);
  DefineEntry<xtapi::xcfh::EndDialog>(tables, &EndDialog);
  DefineEntry<xtapi::xcfh::BrowseFolder>(tables, &BrowseFolder);
  DefineEntry<xtapi::xcfh::CreateModelessDialog>(tables, &CreateModeless);
  DefineEntry<xtapi::xcfh::ShowDialogWindow>(tables, &ShowDialogWindow);
  DefineEntry<xtapi::xcfh::BeginDialogWork>(tables, &BeginDialogWork);
  DefineEntry<xtapi::xcfh::EndDialogWork>(tables, &EndDialogWork);
  DefineEntry<xtapi::xcfh::SetItemText>(tables, &SetItemText);
  DefineEntry<xtapi::xcfh::SetItemValue>(tables, &SetItemValue);
  DefineEntry<xtapi::xcfh::GetItemValue>(tables, &GetItemValue);
  DefineEntry<xtapi::xcfh::EnableItem>(tables, &EnableItem);
  DefineEntry<xtapi::xcfh::SetCancelItem>(tables, &SetCancelItem);
  DefineEntry<xtapi::xcfh::SetDialogTimer>(tables, &SetDialogTimer);
  DefineEntry<xtapi::xcfh::GetItemText>(tables, &GetItemText);
  DefineEntry<xtapi::xcfh::SetUpEditItem>(tables, &SetUpEditItem);
  DefineEntry<xtapi::xzhe::SetProgress>(tables, &SetProgress);
}

}  // namespace xthost
