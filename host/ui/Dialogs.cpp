/*
 * Drives plug-in dialogs from a recorded script. MakeDialog registers a dialog, asks its callback
 * for a template resource, builds the items, opens a window and sends the set-up and shown
 * messages. RunModalDialog then alternates periodic messages with scripted clicks and typing until
 * the dialog ends or the script runs out, which confirms it; CloseDialog sends any confirmation
 * before removing it. SendDialogMessage makes a dialog current around each callback, and
 * EndCurrentDialog relies on that. Because any callback may remove dialogs, each step looks its
 * dialog up again by handle, and most steps are journalled.
 */
#include "ui/Dialogs.h"

#include <algorithm>

#include "core/Host.h"
#include "model/TextEncoding.h"
#include "tables/TableSupport.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"

namespace xthost {
namespace {

// Dialogs that open dialogs: deeper than this is a plug-in in a loop.
constexpr std::size_t kMaxNestedDialogs = 16;

// The buttons whose clicks the host handles itself when the dialog's
// callback leaves them (the usual OK and Cancel ids).
constexpr std::int32_t kOkItem = 1;
constexpr std::int32_t kCancelItem = 2;

// Null template strings become empty text.
std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

std::string Utf8(const std::u16string& text) { return model::Utf16ToUtf8Lossy(text); }

// Sends a message to an open dialog, which is current while its callback
// runs; answers whether the callback handled it.
bool SendDialogMessage(Host& host, std::uint32_t handle, std::uint32_t message, std::int32_t item = 0,
                       std::int32_t* result = nullptr) {
  DialogRegistry& dialogs = host.Ui().Dialogs();
  const HostDialog* const dialog = dialogs.Find(handle);
  if (!dialog) return false;
  // handled starts at 0, so a message counts as handled only when the callback sets it.
  xtapi::XTDialogRec record{dialog->code, message, item, result, 0};
  // The previous current handle is restored afterwards, so a message sent from inside another
  // dialog's callback leaves that dialog current on return.
  const std::uint32_t previous = dialogs.Current();
  dialogs.SetCurrent(handle);
  host.SendCallback(&record);
  dialogs.SetCurrent(previous);
  return record.handled != 0;
}

// Builds the journal suffix: a named button "OK" with id 1 followed by an unnamed empty edit item
// gives ' items: [1] button "OK", edit ""', and a dialog with no items gives an empty string.
std::string ItemsText(const HostDialog& dialog) {
  std::string text;
  for (const DialogItem& item : dialog.items) {
    text += text.empty() ? " items: " : ", ";
    if (item.id != xtapi::kUnnamedItem) text += "[" + std::to_string(item.id) + "] ";
    switch (item.kind) {
      case xtapi::kItemButton:
        text += "button ";
        break;
      case xtapi::kItemCheckBox:
        text += "check box ";
        break;
      case xtapi::kItemControl:
        text += Utf8(item.controlClass) + " ";
        break;
      case xtapi::kItemEditText:
        text += "edit ";
        break;
      default:
        break;
    }
    text += "\"" + Utf8(item.text) + "\"";
  }
  return text;
}

// Makes the dialog of a callback code: asks its callback for the resource
// (with the dialog already current, so the callback can set it up), reads
// the resource and opens its window. Answers its handle, 0 when refused.
std::uint32_t MakeDialog(Host& host, std::uint32_t code, bool modal) {
  Journal& journal = host.GetJournal();
  DialogRegistry& dialogs = host.Ui().Dialogs();
  HostDialog shell;
  shell.code = code;
  shell.modal = modal;
  // The dialog is registered before the resource question so the callback finds it current. The
  // handle is copied at once because the callback may remove the dialog.
  const std::uint32_t handle = dialogs.Add(std::move(shell)).handle;
  std::int32_t resource = 0;
  const bool named = SendDialogMessage(host, handle, xtapi::kDialogWhichResource, 0, &resource);
  // Looked up again after the callback, which may have removed it; in that case 0 is returned
  // without a journal line.
  HostDialog* const dialog = dialogs.Find(handle);
  if (!dialog) return 0;
  dialog->resource = resource;
  const std::string name = dialog->Name();
  // A callback that does not answer, or a template that fails to load, removes the dialog; the
  // journal line says whether a resource number was given.
  if (!named || !LoadTemplate(host, *dialog)) {
    // Without a resource there is nothing to show.
    dialogs.Remove(handle);
    journal.Add("dialog-refused",
                name + (named ? " no resource " + std::to_string(resource) : std::string(" no resource")));
    return 0;
  }
  std::vector<std::int32_t> ids;
  for (const DialogItem& item : dialog->items) {
    if (item.id != xtapi::kUnnamedItem) ids.push_back(item.id);
  }
  dialog->window = host.Ui().Windows().Open(kDialogClass, model::Utf16ToWindows1252(dialog->title), ids);
  journal.Add("dialog-shown", name + " resource=" + std::to_string(resource) + (modal ? "" : " modeless") +
                                  " title=\"" + Utf8(dialog->title) + "\"" + ItemsText(*dialog));
  // Set-up is sent before shown, and both come after the window exists and the dialog-shown line
  // is journalled.
  SendDialogMessage(host, handle, xtapi::kDialogSetUp);
  SendDialogMessage(host, handle, xtapi::kDialogShown);
  // Shown to the reader with the texts its set-up gave it.
  if (const HostDialog* const set = dialogs.Find(handle)) host.Ui().ShowMessageDialog(*set);
  return handle;
}

// Closes an ended dialog: a confirmed one hears so while its items still
// exist (and may open further dialogs then); then it goes.
std::int32_t CloseDialog(Host& host, std::uint32_t handle) {
  DialogRegistry& dialogs = host.Ui().Dialogs();
  HostDialog* dialog = dialogs.Find(handle);
  // A dialog that is already gone reads as cancelled.
  if (!dialog) return xtapi::kDialogResultCancel;
  // The result is read before the confirm message, and the dialog is looked up again afterwards.
  // If that callback removed it, the saved result is returned without closing anything.
  const std::int32_t result = dialog->result;
  if (result == xtapi::kDialogResultConfirm) SendDialogMessage(host, handle, xtapi::kDialogConfirmed);
  dialog = dialogs.Find(handle);
  if (!dialog) return result;
  const std::string name = dialog->Name();
  host.Ui().Windows().Close(dialog->window);
  dialogs.Remove(handle);
  host.GetJournal().Add("dialog-closed", name + " result=" + std::to_string(result));
  return result;
}

void EndDialog(Host& host, HostDialog& dialog, std::int32_t result, const std::string& how) {
  // Only marks the dialog as ended; the modal run or EndCurrentDialog closes it later.
  dialog.ended = true;
  dialog.result = result;
  host.GetJournal().Add("dialog-end", dialog.Name() + " result=" + std::to_string(result) + how);
}

// One scripted click in a modal dialog: the Escape key clicks its cancel
// item; check boxes toggle; OK and Cancel buttons the callback leaves end
// the dialog.
void Click(Host& host, std::uint32_t handle, std::int32_t clicked) {
  // The modal run calls this only while the dialog is registered and not ended.
  HostDialog* dialog = host.Ui().Dialogs().Find(handle);
  std::int32_t id = clicked;
  if (clicked == UiRecorder::kEscapeClick) {
    id = dialog->cancelItem ? dialog->cancelItem : kCancelItem;
    // When the cancel target does not exist, Escape ends the dialog as cancelled without any
    // callback.
    if (!dialog->Item(id)) {
      host.GetJournal().Add("dialog-click", dialog->Name() + " escape");
      EndDialog(host, *dialog, xtapi::kDialogResultCancel, " (escape)");
      return;
    }
  }
  DialogItem* item = dialog->Item(id);
  const std::string call =
      dialog->Name() + (clicked == UiRecorder::kEscapeClick ? " escape" : "") + " item=" + std::to_string(id);
  // Missing, unclickable and disabled items are journalled and nothing else happens; "disabled" is
  // named only for a clickable item.
  if (!item || !item->IsClickable() || !item->enabled) {
    // A person cannot click what is not there.
    host.GetJournal().Add("dialog-click", call + (item && item->IsClickable() ? " disabled" : " no such item"));
    return;
  }
  const bool isButton = item->kind == xtapi::kItemButton;
  std::string state;
  // The check box toggles before the callback hears the hit, so the callback reads the new value.
  if (item->kind == xtapi::kItemCheckBox) {
    item->value = item->value ? 0 : 1;
    state = " value=" + std::to_string(item->value);
  }
  host.GetJournal().Add("dialog-click", call + state);
  const bool handled = SendDialogMessage(host, handle, xtapi::kDialogItemHit, id);
  dialog = host.Ui().Dialogs().Find(handle);
  // The host ends the dialog itself only when the callback did not handle a click on button 1 or
  // 2, and only if the dialog is still registered and not ended. An unhandled click on 1 confirms
  // it and one on 2 cancels it.
  if (dialog && !dialog->ended && !handled && isButton && (id == kOkItem || id == kCancelItem)) {
    EndDialog(host, *dialog, id == kOkItem ? xtapi::kDialogResultConfirm : xtapi::kDialogResultCancel, " (host)");
  }
}

// One scripted typing in a modal dialog: the edit item's text becomes the
// typed one, and the dialog hears that it was edited.
void Type(Host& host, std::uint32_t handle, std::int32_t id, const std::u16string& typed) {
  HostDialog* const dialog = host.Ui().Dialogs().Find(handle);
  DialogItem* const item = dialog->Item(id);
  const std::string call = dialog->Name() + " item=" + std::to_string(id) + " text=" + JournalText(typed);
  // Checks run in order, so the first failing one names the refusal. A limit of 0 or less means no
  // limit, and length counts UTF-16 units, so a limit of 3 refuses u"abcd".
  const char* refused = nullptr;
  if (!item) {
    refused = " no such item";
  } else if (!item->IsEdit()) {
    refused = " not an edit item";
  } else if (!item->enabled) {
    refused = " disabled";
  } else if (item->limit > 0 && typed.size() > static_cast<std::size_t>(item->limit)) {
    refused = " too long";
  }
  // A refused typing only journals: the item's text stays as it was and the callback hears
  // nothing.
  if (refused) {
    host.GetJournal().Add("dialog-type", call + refused);
    return;
  }
  item->text = typed;
  host.GetJournal().Add("dialog-type", call);
  SendDialogMessage(host, handle, xtapi::kDialogItemEdited, id);
}

}  // namespace

bool LoadTemplate(Host& host, HostDialog& dialog) {
  const xtapi::XTResource* const resource = host.FindResource(xtapi::kDialogResource, dialog.resource);
  // The resource must be exactly one template in size. The item count is capped at
  // kMaxDialogItems, and a nonzero count needs an items array.
  if (!resource || !resource->data || resource->size != sizeof(xtapi::XTDialogTemplate)) return false;
  const auto* const layout = static_cast<const xtapi::XTDialogTemplate*>(resource->data);
  if (layout->itemCount > xtapi::kMaxDialogItems || (layout->itemCount && !layout->items)) return false;
  dialog.title = TextOf(layout->title);
  // Items are appended in the template's order, with ids and kinds copied unchecked.
  for (std::uint32_t i = 0; i < layout->itemCount; ++i) {
    const xtapi::XTDialogItem& source = layout->items[i];
    DialogItem item;
    item.id = source.id;
    item.kind = source.kind;
    item.text = TextOf(source.text);
    item.controlClass = TextOf(source.controlClass);
    dialog.items.push_back(std::move(item));
  }
  return true;
}

DialogItem* HostDialog::Item(std::int32_t id) {
  // Unnamed items are never found by id; with duplicate ids the first one wins.
  if (id == xtapi::kUnnamedItem) return nullptr;
  const auto found = std::find_if(items.begin(), items.end(), [&](const DialogItem& item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

std::string HostDialog::Name() const { return "code=" + Hex(code); }

HostDialog* DialogRegistry::Find(std::uint32_t handle) {
  const auto found = dialogs_.find(handle);
  return found == dialogs_.end() ? nullptr : found->second.get();
}

HostDialog& DialogRegistry::Add(HostDialog dialog) {
  // The counter is pre-incremented, so each added dialog gets a handle above every earlier one.
  dialog.handle = ++next_;
  auto& slot = dialogs_[dialog.handle];
  slot = std::make_unique<HostDialog>(std::move(dialog));
  return *slot;
}

void DialogRegistry::Remove(std::uint32_t handle) {
  dialogs_.erase(handle);
  // Clearing current means EndCurrentDialog no longer finds the removed dialog.
  if (current_ == handle) current_ = 0;
}

std::vector<std::uint32_t> DialogRegistry::Handles() const {
  // Returns a copy, so callers may remove dialogs while walking it.
  std::vector<std::uint32_t> handles;
  for (const auto& [handle, dialog] : dialogs_) handles.push_back(handle);
  return handles;
}

std::size_t DialogRegistry::ModalCount() const {
  return static_cast<std::size_t>(
      std::count_if(dialogs_.begin(), dialogs_.end(), [](const auto& entry) { return entry.second->modal; }));
}

xtapi::XTStatus RunModalDialog(Host& host, std::uint32_t code, std::int32_t* answer) {
  Journal& journal = host.GetJournal();
  const std::string name = "code=" + Hex(code);
  journal.Add("open-dialog", name);
  if (const auto fault = InjectedFault(host, "open-dialog")) {
    journal.Add("dialog-refused", name + " result=" + std::to_string(*fault));
    return *fault;
  }
  // The fault and depth checks come before any dialog exists, and both are journalled as refusals.
  // ModalCount counts every registered modal dialog, so with 16 open the next one is refused.
  if (host.Ui().Dialogs().ModalCount() >= kMaxNestedDialogs) {
    journal.Add("dialog-refused", name + " nested too deep");
    return xtapi::kParamError;
  }
  const std::uint32_t handle = MakeDialog(host, code, true);
  if (!handle) return xtapi::kNotAvailable;

  DialogRegistry& dialogs = host.Ui().Dialogs();
  // Each pass finds the dialog again, because periodic messages and the step's callbacks may end
  // or remove it.
  for (HostDialog* dialog = dialogs.Find(handle); dialog && !dialog->ended; dialog = dialogs.Find(handle)) {
    SendPeriodicMessages(host);
    dialog = dialogs.Find(handle);
    if (!dialog || dialog->ended) break;
    const std::optional<UiRecorder::DialogStep> step = host.Ui().TakeDialogStep();
    // When the script has no more steps, the dialog ends confirmed by default.
    if (!step) {
      EndDialog(host, *dialog, xtapi::kDialogResultConfirm, " (default)");
      break;
    }
    if (step->typed) {
      Type(host, handle, step->item, *step->typed);
    } else {
      Click(host, handle, step->item);
    }
  }
  // Closing runs even if the dialog vanished during the loop, in which case CloseDialog gives
  // cancel.
  const std::int32_t result = CloseDialog(host, handle);
  // The call succeeds whether the dialog was confirmed or cancelled; the answer carries which, and
  // a null answer pointer is allowed.
  const std::int32_t given =
      result == xtapi::kDialogResultConfirm ? xtapi::kDialogAnswerConfirmed : xtapi::kDialogAnswerCancelled;
  if (answer) *answer = given;
  return xtapi::kNoError;
}

xtapi::XTStatus CreateModelessDialog(Host& host, std::uint32_t code, std::uint32_t* handle) {
  if (!handle) return xtapi::kParamError;
  const std::string name = "code=" + Hex(code);
  host.GetJournal().Add("create-dialog", name);
  if (const auto fault = InjectedFault(host, "create-dialog")) {
    host.GetJournal().Add("dialog-refused", name + " result=" + std::to_string(*fault));
    return *fault;
  }
  // A modeless dialog is made and left open with no loop driving it, and its handle is written
  // only on success.
  const std::uint32_t made = MakeDialog(host, code, false);
  if (!made) return xtapi::kNotAvailable;
  *handle = made;
  return xtapi::kNoError;
}

xtapi::XTStatus EndCurrentDialog(Host& host, std::int32_t result) {
  DialogRegistry& dialogs = host.Ui().Dialogs();
  // Ends the dialog whose callback is running, since SendDialogMessage makes it current. With no
  // current dialog, or one already ended, this is a parameter error.
  HostDialog* const dialog = dialogs.Find(dialogs.Current());
  if (!dialog || dialog->ended) {
    host.GetJournal().Add("dialog-end", "no dialog result=" + std::to_string(result));
    return xtapi::kParamError;
  }
  EndDialog(host, *dialog, result, "");
  // A modal dialog closes when its run sees it ended; nothing runs a
  // modeless one.
  if (!dialog->modal) CloseDialog(host, dialog->handle);
  return xtapi::kNoError;
}

void SendPeriodicMessages(Host& host) {
  DialogRegistry& dialogs = host.Ui().Dialogs();
  for (const std::uint32_t handle : dialogs.Handles()) {
    const HostDialog* const dialog = dialogs.Find(handle);
    // Only live dialogs with a positive timer hear periodic messages. Each is looked up again
    // because an earlier callback may have removed it.
    if (!dialog || dialog->ended || dialog->timer <= 0) continue;
    host.GetJournal().Add("dialog-periodic", dialog->Name());
    SendDialogMessage(host, handle, xtapi::kDialogPeriodic);
  }
}

// Closes whatever dialogs remain without sending them any message, journalling each one as left
// open.
void CloseLeftDialogs(Host& host) {
  DialogRegistry& dialogs = host.Ui().Dialogs();
  for (const std::uint32_t handle : dialogs.Handles()) {
    const HostDialog* const dialog = dialogs.Find(handle);
    host.GetJournal().Add("dialog-left-open", dialog->Name());
    host.Ui().Windows().Close(dialog->window);
    dialogs.Remove(handle);
  }
}

}  // namespace xthost
