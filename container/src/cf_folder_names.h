// Internal to the container library: the tests folders apply to names.
#pragma once

#include <cstdint>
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

// A sub-folder's id as its name writes it: uppercase hexadecimal, highest
// digit first, into `out`; the number of digits.
inline std::size_t IdDigits(std::uint32_t id, char (&out)[8]) {
  char reversed[8];
  std::size_t count = 0;
  do {
    reversed[count++] = "0123456789ABCDEF"[id & 0xF];
    id >>= 4;
  } while (id != 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace kvl::codefolder
