// Internal to the container library: the tests folders apply to names.
#pragma once

#include <string_view>

#include "kvl/code_folder.h"

namespace kvl::codefolder {

// Whether a name may be a caller's: it holds neither marker byte.
inline bool IsPlainName(std::string_view name) {
  return name.find(CF_NameSeparator) == std::string_view::npos && name.find(CF_TableMarker) == std::string_view::npos;
}

}  // namespace kvl::codefolder
