#include "ui/UiRecorder.h"

#include "platform/win_system.h"

namespace xthost {
namespace {

struct NamedAnswer {
  int answer;
  const char* name;
};
constexpr NamedAnswer kAnswers[] = {{IDOK, "ok"},       {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
                                    {IDIGNORE, "ignore"}, {IDYES, "yes"},       {IDNO, "no"}};

}  // namespace

int UiRecorder::TakeAnswer(int confirm) {
  if (answers_.empty()) return confirm;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::optional<std::string>> UiRecorder::TakeFolder() {
  if (folders_.empty()) return std::nullopt;
  std::optional<std::string> folder = std::move(folders_.front());
  folders_.pop_front();
  return folder;
}

std::optional<std::int32_t> UiRecorder::TakeClick() {
  if (clicks_.empty()) return std::nullopt;
  const std::int32_t click = clicks_.front();
  clicks_.pop_front();
  return click;
}

int UiRecorder::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  const UINT kind = type & MB_TYPEMASK;
  const int confirm = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES
                      : kind == MB_ABORTRETRYIGNORE                ? IDRETRY
                      : kind == MB_RETRYCANCEL                     ? IDRETRY
                                                                   : IDOK;
  const int answer = TakeAnswer(confirm);
  journal_.Add("message-box", "[" + caption + "] " + text + " -> " + AnswerName(answer));
  return answer;
}

void UiRecorder::Beep(UINT type) { journal_.Add("beep", std::to_string(type)); }

HWND UiRecorder::FindWindow(const std::string& className, const std::string& windowName) {
  journal_.Add("find-window", className + "|" + windowName);
  return nullptr;
}

HWND UiRecorder::GetDlgItem(HWND, int itemId) {
  journal_.Add("get-dialog-item", std::to_string(itemId));
  return nullptr;
}

bool UiRecorder::PostMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  journal_.Add("post-message", Hex(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  return true;
}

std::string AnswerName(int answer) {
  for (const NamedAnswer& a : kAnswers) {
    if (a.answer == answer) return a.name;
  }
  return std::to_string(answer);
}

int AnswerFromName(const std::string& name) {
  for (const NamedAnswer& a : kAnswers) {
    if (name == a.name) return a.answer;
  }
  return -1;
}

}  // namespace xthost
