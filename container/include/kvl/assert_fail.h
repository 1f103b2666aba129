// Plug-in-wide report of a failed internal check. It never waits for a person
// (the plug-in also runs unattended): it writes the place and the failed
// expression to the standard error stream and returns, and the caller goes on
// with its refusal.
#pragma once

#include "kvl/export.h"

namespace kvl {

// Writes "Unexpected error at <file name> <line>" and the text; the file's
// folders are left out.
KVL_API void AssertFail(const char* file, int line, const char* text);

}  // namespace kvl
