#include "Mixer/FixedString.h"

#include <ostream>
#include <string>

#include "Mixer/MessageGate.h"
#include "ReportLog.h"
#include "kvl/assert_fail.h"

void ReportFixedStringOverflow(int line) {
  constexpr const char* kCheck = "theLen < mMaxLen";
  // In an unattended run nobody could answer the box: the check is logged
  // and answered "no", so the caller goes on with its refusal.
  if (IsSilentRun()) {
    ReportLog() << "\nSUPPRESSED MESSAGE BOX:\tUnexpected error at Mixer " << line << "\t" << kCheck << '\n';
    ReportLog().flush();
    return;
  }
  kvl::AssertFail("Mixer", line, kCheck);
}
