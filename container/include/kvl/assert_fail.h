// Plug-in-wide report of a failed internal check. It never waits for a
// person, whatever mode the plug-in runs in: the report is one line on the
// standard error stream, "Unexpected error at <file> <line>: <text>", and the
// caller goes on with its refusal.
#pragma once

#include "kvl/export.h"

namespace kvl {

// The file's folders are left out of the report.
KVL_API void AssertFail(const char* file, int line, const char* text);

}  // namespace kvl
