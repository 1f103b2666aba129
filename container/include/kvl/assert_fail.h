// Plug-in-wide report of a failed internal check: a message box captioned
// "Unexpected error at <file> <line>" that offers the debugger (Yes), going on
// (No) or ending the process (Cancel). Message boxes go to the host's UI, which
// answers unattended runs without waiting; the caller goes on with its refusal.
#pragma once

#include "kvl/export.h"

namespace kvl {

// The file's folders are left out of the caption. A call while the box of an
// earlier one is showing does nothing.
KVL_API void AssertFail(const char* file, int line, const char* text);

}  // namespace kvl
