// Plug-in-wide report of a failed internal check: a message box captioned
// "Unexpected error at <file> <line>" that offers the debugger (Yes), going on
// (No) or ending the process (Cancel); the caller goes on with its refusal.
// Nothing here waits for a person: the platform hands the box to the host's
// UI, which records it and answers from its script, and without a host the
// box is a line on the standard error stream with the default answer (Yes).
// Unattended runs do not ask at all: the plug-in logs the check instead.
#pragma once

#include "kvl/export.h"

namespace kvl {

// The file's folders are left out of the caption. A call while the box of an
// earlier one is showing does nothing.
KVL_API void AssertFail(const char* file, int line, const char* text);

}  // namespace kvl
