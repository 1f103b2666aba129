// The progress display: the modeless dialog #0 (resource 22300) with a text
// line (item 2) and a progress control (item 1, shown out of 100). A
// ProgressWindow lives for one export, import or story loop and redraws only
// when the shown percentage has grown by more than one. There is at most one
// progress dialog open at a time; the folder conversion drives further ones
// through the static calls, which need no ProgressWindow.
#pragma once

#include <cstdint>
#include <string>

class ProgressWindow {
 public:
  // A display of `count` steps (1..count) titled `title`; nothing is shown
  // before the first redraw.
  ProgressWindow(std::string title, std::uint32_t count);
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Moves to step `value`; false, changing nothing, for a step below the
  // current one or beyond the count.
  bool SetValue(std::uint32_t value);
  bool Advance(std::uint32_t steps) { return SetValue(current_ + steps); }
  // Opens the progress dialog with the title and the last percentage shown,
  // unless it is open already.
  void Update();
  // Goes to the last step and closes the dialog, when it is open.
  void Close();

  std::uint32_t Current() const { return current_; }
  std::uint32_t Count() const { return count_; }
  std::uint32_t LastShown() const { return lastShown_; }

  // The open progress dialog (0: none), and the text its setup shows.
  static std::uint32_t& DialogHandle();
  static std::string& Title();

  // The folder conversion's own progress dialogs. ClearText opens a fresh
  // one (empty text, 0 of 100) and answers its handle (0 when the host made
  // none); the others act on such a handle.
  static std::uint32_t ClearText();
  static void SetText(std::uint32_t dialog, const std::string& text);
  // Only a value that does not exceed the maximum is shown.
  static void SetDialogProgress(std::uint32_t dialog, std::uint32_t maximum, std::uint32_t value);

 private:
  void ShowPercentage(std::uint32_t percentage);

  std::uint32_t* dialog_;
  std::uint32_t current_ = 1;
  std::uint32_t count_;
  std::uint32_t controlMaximum_ = 100;
  std::uint32_t lastShown_ = 1;
  double scale_;
};

// Closes a progress dialog of ProgressWindow::ClearText.
void HostDialogUpdate(std::uint32_t dialog);
