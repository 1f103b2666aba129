#include "Mixer/FixedString.h"

#include "Mixer/MessageGate.h"

// In an unattended run nobody could answer the box: the check is logged and
// answered "no", so the caller goes on with its refusal.
void ReportFixedStringOverflow(int line) { GatedAssertFail("Mixer", line, "theLen < mMaxLen"); }
