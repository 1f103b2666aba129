// The host replacement's user interface: every message box, beep and window
// message is journalled; answers come from a script (a queue), and without
// one the default confirms. Nothing ever waits for a person.
#pragma once

#include <deque>
#include <string>

#include "core/Journal.h"
#include "platform/hooks.h"

namespace xthost {

class UiRecorder : public xtplatform::UiSink {
 public:
  explicit UiRecorder(Journal& journal) : journal_(journal) {}

  // Queues the answer of the next question (IDOK, IDCANCEL, IDYES, IDNO...).
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  // The answer of the next question: the queued one, else confirm.
  int TakeAnswer(int confirm);

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  void Beep(UINT type) override;
  HWND FindWindow(const std::string& className, const std::string& windowName) override;
  HWND GetDlgItem(HWND dialog, int itemId) override;
  bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  Journal& journal_;
  std::deque<int> answers_;
};

// Text of an answer for the journal and the command line ("ok", "cancel"...),
// and back; -1 for an unknown name.
std::string AnswerName(int answer);
int AnswerFromName(const std::string& name);

}  // namespace xthost
