// Internal to the compound-file layer: memory from the task allocator, which
// callers give back with CoTaskMemFree.
#pragma once

#include <string_view>

#include "platform/ole_types.h"

namespace xtplatform::ole {

// A NUL-terminated copy of `text`; null when memory ran out.
OLECHAR* TaskStringCopy(std::u16string_view text);

}  // namespace xtplatform::ole
