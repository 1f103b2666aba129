// The host replacement's user interface: every message box, beep, window
// message, folder or file choice, alert and dialog is journalled; answers
// come from a script (queues), and without one the default confirms. Nothing
// ever waits for a person.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Journal.h"
#include "platform/hooks.h"
#include "ui/Dialogs.h"
#include "ui/Windows.h"

namespace xthost {

class UiRecorder : public xtplatform::UiSink {
 public:
  explicit UiRecorder(Journal& journal) : journal_(journal) {}

  // Queues the answer of the next question (IDOK, IDCANCEL, IDYES, IDNO...).
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  // The answer of the next question: the queued one, else confirm.
  int TakeAnswer(int confirm);

  // Queues the folder the next folder chooser picks (a Windows path), or a
  // cancel (nothing).
  void QueueFolder(std::optional<std::string> windowsPath) { folders_.push_back(std::move(windowsPath)); }
  // The next scripted folder choice; nothing queued: no entry.
  std::optional<std::optional<std::string>> TakeFolder();
  // What a person does next in a running modal dialog: clicks an item
  // (kEscapeClick: the Escape key), or types a text into an edit item in
  // place of what it held.
  struct DialogStep {
    std::int32_t item = 0;
    std::optional<std::u16string> typed;
  };
  // Queues a click on a dialog item; running modal dialogs take the clicks
  // and typings in the order they were queued.
  void QueueClick(std::int32_t itemId) { steps_.push_back({itemId, std::nullopt}); }
  void QueueTyping(std::int32_t itemId, std::u16string text) { steps_.push_back({itemId, std::move(text)}); }
  std::optional<DialogStep> TakeDialogStep();
  static constexpr std::int32_t kEscapeClick = INT_MIN;

  // Queues what the next file chooser picks: the chosen files' Windows paths
  // (several when the user picked several), or none for a cancel.
  void QueueFiles(std::vector<std::string> windowsPaths) { files_.push_back(std::move(windowsPaths)); }
  std::optional<std::vector<std::string>> TakeFiles();

  // Queues an alert that the host shows while it opens the next document
  // for a plug-in (a notice with the buttons OK [1] and Cancel [2]; the
  // document opens whatever the answer).
  void QueueOpenAlert(std::string text) { openAlerts_.push_back(std::move(text)); }
  std::optional<std::string> TakeOpenAlert();

  DialogRegistry& Dialogs() { return dialogs_; }
  WindowList& Windows() { return windows_; }

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  void Beep(UINT type) override;
  HWND FindWindow(const std::string& className, const std::string& windowName) override;
  HWND GetDlgItem(HWND dialog, int itemId) override;
  bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Where a plug-in's progress dialogs are also shown while a long run goes
  // (the command line's terminal): the dialog's text line, the value and
  // its maximum. Without one they are only journalled.
  using ProgressDisplay = std::function<void(const std::u16string& text, std::int32_t value, std::int32_t maximum)>;
  void SetProgressDisplay(ProgressDisplay display) { progressDisplay_ = std::move(display); }
  // Called when a dialog's progress moved: its text line and progress go to
  // the display (one step, one line).
  void ShowProgress(const HostDialog& dialog) const;

  // Where what a person would read on the screen is also shown (the command
  // line's standard output): a message box, the message alert, a modal
  // dialog that only informs or asks (texts and buttons), each as one line
  // ("Result: Export done"). Without one they are only journalled.
  using MessageDisplay = std::function<void(const std::string& line)>;
  void SetMessageDisplay(MessageDisplay display) { messageDisplay_ = std::move(display); }
  // Shows a title (may be empty) and its texts as one line.
  void ShowMessage(const std::string& title, const std::vector<std::string>& texts) const;
  // Shows a dialog that only informs or asks; others are not shown.
  void ShowMessageDialog(const HostDialog& dialog) const;

 private:
  ProgressDisplay progressDisplay_;
  MessageDisplay messageDisplay_;
  Journal& journal_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<DialogStep> steps_;
  std::deque<std::vector<std::string>> files_;
  std::deque<std::string> openAlerts_;
  DialogRegistry dialogs_;
  WindowList windows_;
};

// Text of an answer for the journal and the command line ("ok", "cancel"...),
// and back; -1 for an unknown name.
std::string AnswerName(int answer);
int AnswerFromName(const std::string& name);

}  // namespace xthost
