// Identity of the container library, for tools and diagnostics.
#include "kvl/library.h"

namespace kvl {
const char* LibraryName() { return "kvl"; }
}  // namespace kvl
