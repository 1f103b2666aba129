#include <cstring>

#include "kvl/code_file.h"

namespace kvl {

std::uint32_t CodeFileNameHash(std::string_view name) {
  if (name.empty()) return 0;
  unsigned char word[4] = {};
  const std::size_t head = std::min<std::size_t>(4, name.size());
  std::memcpy(word + 4 - head, name.data(), head);
  std::uint32_t hash = std::uint32_t{word[0]} | std::uint32_t{word[1]} << 8 | std::uint32_t{word[2]} << 16 |
                       std::uint32_t{word[3]} << 24;
  for (std::size_t i = 4; i < name.size(); ++i) {
    const auto byte = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
    hash = ((hash ^ ((hash >> 24) & 0xF0)) << 4) + byte;
  }
  return hash;
}

}  // namespace kvl
