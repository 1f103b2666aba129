// Internal to the container library: the rules for writers whose destruction
// completes their output. A destructor skips that final write while an
// exception unwinds (the operation failed anyway), and may not throw when it
// fails (an owner such as std::unique_ptr would end the process), so it hands
// the failure to the warning messenger; Finish is how callers receive it.
#pragma once

#include <exception>

namespace kvl {

// The count to pass to Unwinding later, taken when the writer is made.
inline int UncaughtNow() { return std::uncaught_exceptions(); }
inline bool Unwinding(int uncaughtAtConstruction) { return std::uncaught_exceptions() > uncaughtAtConstruction; }

// Reports the exception being handled as a warning. Call it only inside a
// catch block.
void WarnFailedFinalWrite() noexcept;

}  // namespace kvl
