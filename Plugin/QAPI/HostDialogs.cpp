#include "QAPI/HostDialogs.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"

namespace qapi {

DialogWork::DialogWork(std::uint32_t dialog) : status_(HostCall<xtapi::xcfh::BeginDialogWork>(dialog, &previous_)) {}

DialogWork::~DialogWork() {
  if (Began()) HostCall<xtapi::xcfh::EndDialogWork>(previous_);
}

}  // namespace qapi

xtapi::XTStatus SetDialogItemText(std::int32_t item, const std::string& text) {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostString string = qapi::MakeHostString(text, &status);
  if (string) status += qapi::HostCall<xtapi::xcfh::SetItemText>(item, string.Value());
  return DebugCheck(status);
}
