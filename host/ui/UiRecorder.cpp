/*
 * Implements the scripted user interface: each Take function pops the front of its queue and
 * reports an empty queue as nullopt or as the caller's default, so script entries are used once
 * and in order. The Windows sink calls (message boxes, beeps, window and item lookups, posted
 * messages) only consult the WindowList and write journal entries. The progress and message
 * displays are optional callbacks; when unset, the Show functions return without doing anything.
 */
#include "ui/UiRecorder.h"

#include "model/TextEncoding.h"
#include "platform/win_system.h"
#include "xtapi/dialogs.h"

namespace xthost {
namespace {

struct NamedAnswer {
  int answer;
  const char* name;
};
// Maps the standard Windows dialog answers to the names the journal and the command line use;
// AnswerName and AnswerFromName both search it in order.
constexpr NamedAnswer kAnswers[] = {{IDOK, "ok"},       {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
                                    {IDIGNORE, "ignore"}, {IDYES, "yes"},       {IDNO, "no"}};

}  // namespace

int UiRecorder::TakeAnswer(int confirm) {
  if (answers_.empty()) return confirm;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// The outer empty means nothing was queued; an inner empty is a queued cancel, so callers must
// tell the two apart.
std::optional<std::optional<std::string>> UiRecorder::TakeFolder() {
  if (folders_.empty()) return std::nullopt;
  std::optional<std::string> folder = std::move(folders_.front());
  folders_.pop_front();
  return folder;
}

std::optional<UiRecorder::DialogStep> UiRecorder::TakeDialogStep() {
  if (steps_.empty()) return std::nullopt;
  DialogStep step = std::move(steps_.front());
  steps_.pop_front();
  return step;
}

std::optional<std::vector<std::string>> UiRecorder::TakeFiles() {
  if (files_.empty()) return std::nullopt;
  std::vector<std::string> files = std::move(files_.front());
  files_.pop_front();
  return files;
}

std::optional<std::string> UiRecorder::TakeOpenAlert() {
  if (openAlerts_.empty()) return std::nullopt;
  std::string text = std::move(openAlerts_.front());
  openAlerts_.pop_front();
  return text;
}

int UiRecorder::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  const UINT kind = type & MB_TYPEMASK;
  // The default is the affirmative button of the box's kind: Yes for yes/no boxes, Retry for the
  // retry kinds, OK otherwise; e.g. an unscripted MB_YESNOCANCEL yields IDYES.
  const int confirm = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES
                      : kind == MB_ABORTRETRYIGNORE                ? IDRETRY
                      : kind == MB_RETRYCANCEL                     ? IDRETRY
                                                                   : IDOK;
  const int answer = TakeAnswer(confirm);
  journal_.Add("message-box", "[" + caption + "] " + text + " -> " + AnswerName(answer));
  ShowMessage(caption, {text});
  return answer;
}

void UiRecorder::Beep(UINT type) { journal_.Add("beep", std::to_string(type)); }

HWND UiRecorder::FindWindow(const std::string& className, const std::string& windowName) {
  const std::uint32_t window = windows_.Find(className, windowName);
  journal_.Add("find-window",
               className + "|" + windowName + " -> " + (window ? "window=" + std::to_string(window) : "none"));
  return WindowList::ToHwnd(window);
}

HWND UiRecorder::GetDlgItem(HWND dialog, int itemId) {
  const std::uint32_t window = WindowList::FromHwnd(dialog);
  const std::uint32_t item = windows_.Item(window, itemId);
  journal_.Add("get-dialog-item", "window=" + std::to_string(window) + " item=" + std::to_string(itemId) + " -> " +
                                      (item ? "handle=" + std::to_string(item) : "none"));
  return WindowList::ToHwnd(item);
}

bool UiRecorder::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::uint32_t handle = WindowList::FromHwnd(window);
  // Resolved here only to name the window and item in the journal; Post resolves the handle again
  // itself.
  const auto target = windows_.Resolve(handle);
  std::string where = "handle=" + std::to_string(handle);
  if (target) {
    where = "window=" + std::to_string(target->window);
    if (target->item) where += " item=" + std::to_string(*target->item);
  }
  const bool posted = windows_.Post(handle, message, wParam, lParam);
  journal_.Add("post-message", where + " " + Hex(message) + " " + std::to_string(wParam) + " " + Hex(lParam) +
                                   (posted ? "" : " (no such window)"));
  return posted;
}

std::string AnswerName(int answer) {
  for (const NamedAnswer& a : kAnswers) {
    if (a.answer == answer) return a.name;
  }
  // An answer outside the table is journalled as its number, e.g. 42 gives "42".
  return std::to_string(answer);
}

int AnswerFromName(const std::string& name) {
  for (const NamedAnswer& a : kAnswers) {
    if (name == a.name) return a.answer;
  }
  // -1 matches no answer in the table.
  return -1;
}

void UiRecorder::ShowProgress(const HostDialog& dialog) const {
  if (!progressDisplay_) return;
  // Only the first progress item counts; the first other item with a non-empty text, wherever it
  // sits, gives the text line.
  const DialogItem* progress = nullptr;
  const DialogItem* text = nullptr;
  for (const DialogItem& item : dialog.items) {
    if (item.IsProgress()) {
      if (!progress) progress = &item;
    } else if (!text && !item.text.empty()) {
      text = &item;
    }
  }
  if (progress) progressDisplay_(text ? text->text : std::u16string(), progress->value, progress->maximum);
}

void UiRecorder::ShowMessage(const std::string& title, const std::vector<std::string>& texts) const {
  if (!messageDisplay_) return;
  std::string line;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    line += line.empty() ? "" : " ";
    line += text;
  }
  // Empty texts are skipped, and when none remain nothing is shown, not even the title.
  if (line.empty()) return;
  if (!title.empty()) line = title + ": " + line;
  // One line, whatever the texts hold.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  messageDisplay_(line);
}

void UiRecorder::ShowMessageDialog(const HostDialog& dialog) const {
  // Only modal dialogs made solely of static texts and buttons are shown; any other item kind
  // returns before anything is displayed.
  if (!messageDisplay_ || !dialog.modal) return;
  std::vector<std::string> texts;
  for (const DialogItem& item : dialog.items) {
    if (item.kind == xtapi::kItemStaticText) {
      texts.push_back(model::Utf16ToUtf8Lossy(item.text));
    } else if (item.kind != xtapi::kItemButton) {
      return;
    }
  }
  ShowMessage(model::Utf16ToUtf8Lossy(dialog.title), texts);
}

}  // namespace xthost
