// The plug-in's side of the host's dialog calls: making a dialog current for
// a few item calls, and setting an item's text from a byte string. Item calls
// act on the current dialog (xtapi/dialogs.h).
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/dialogs.h"

namespace qapi {

// Makes a dialog current for its lifetime and then the previous one again.
// Nothing is made current for a dialog the host does not know (Began false).
class DialogWork {
 public:
  explicit DialogWork(std::uint32_t dialog);
  ~DialogWork();
  DialogWork(const DialogWork&) = delete;
  DialogWork& operator=(const DialogWork&) = delete;

  bool Began() const { return status_ == xtapi::kNoError; }
  xtapi::XTStatus Status() const { return status_; }

 private:
  std::uint32_t previous_ = 0;
  xtapi::XTStatus status_;
};

}  // namespace qapi

// Sets and reads the text of an item of the current dialog as bytes of the
// system code page, through host strings disposed again. The summed host status goes to DebugCheck and is
// returned.
xtapi::XTStatus SetDialogItemText(std::int32_t item, const std::string& text);
// `text` stays empty unless the answer is 0.
xtapi::XTStatus GetDialogItemText(std::int32_t item, std::string& text);
