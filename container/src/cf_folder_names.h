// Internal to the container library: the tests folders apply to names.
#pragma once

#include <string_view>

#include "code_file_format.h"
#include "kvl/code_folder.h"

namespace kvl::codefolder {

// Folder names are held to the limit of the code file's own names, so that
// a table entry's length field above it can only be damage.
inline constexpr std::size_t kMaxNameBytes = codefile::kMaxNameBytes;

// Whether a name may be a caller's: it holds neither marker byte.
inline bool IsPlainName(std::string_view name) {
  return name.find(CF_NameSeparator) == std::string_view::npos && name.find(CF_TableMarker) == std::string_view::npos;
}

}  // namespace kvl::codefolder
