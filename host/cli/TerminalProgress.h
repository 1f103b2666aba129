// The plug-in's progress dialogs on the terminal while a long run goes: on a
// terminal one line redrawn in place, otherwise (a log, a pipe) one line per
// step, so a run's progress can be followed and kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace xthost {

class TerminalProgress {
 public:
  // Writes to `out`; `inPlace` redraws one line (a terminal).
  TerminalProgress(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}
  ~TerminalProgress() { Finish(); }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void Show(const std::u16string& text, std::int32_t value, std::int32_t maximum);
  // Ends the line drawn in place.
  void Finish();

 private:
  std::FILE* out_;
  bool inPlace_;
  bool lineOpen_ = false;
  std::string last_;
};

}  // namespace xthost
