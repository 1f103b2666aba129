/*
 * Wraps the host's dialog calls. DialogWork makes a dialog current with BeginDialogWork and
 * restores the previous one when it is destroyed. The two text functions pass an item's text
 * through a HostString that disposes of itself, and report the combined status through DebugCheck.
 */
#include "QAPI/HostDialogs.h"

#include "Filter/CodePage_DN.h"
#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"

namespace qapi {

// previous_ is declared before status_, so its zero initializer runs before BeginDialogWork writes
// the previously current dialog into it.
DialogWork::DialogWork(std::uint32_t dialog) : status_(HostCall<xtapi::xcfh::BeginDialogWork>(dialog, &previous_)) {}

DialogWork::~DialogWork() {
  // Only a successful begin is undone, so a failed one leaves the current dialog untouched.
  if (Began()) HostCall<xtapi::xcfh::EndDialogWork>(previous_);
}

}  // namespace qapi

xtapi::XTStatus SetDialogItemText(std::int32_t item, const std::string& text) {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostString string = qapi::MakeHostString(text, &status);
  if (string) status += qapi::HostCall<xtapi::xcfh::SetItemText>(item, string.Value());
  return DebugCheck(status);
}

xtapi::XTStatus GetDialogItemText(std::int32_t item, std::string& text) {
  text.clear();
  qapi::HostString string;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xcfh::GetItemText>(item, string.Out());
  if (status == xtapi::kNoError) {
    std::string read;
    std::uint8_t converted = 0;
    status += hostStringToStd(string.Value(), read, &converted);
    // Text the system code page cannot hold is no path to work with.
    if (status == xtapi::kNoError && !converted) status = xtapi::kParamError;
    if (status == xtapi::kNoError) text = std::move(read);
  }
  return DebugCheck(status);
}
