// Internal to the container library: copies of a few bytes, as most names
// and fields of a book are, made in place without a call.
#pragma once

#include <cstddef>
#include <cstring>

namespace kvl {

// Copies `count` bytes to where they do not overlap: up to 32 in moves of
// eight (the last one over the one before) or four, more through the
// library's copy.
[[gnu::always_inline]] inline void CopyShort(void* to, const void* from, std::size_t count) {
  auto* const out = static_cast<unsigned char*>(to);
  const auto* const in = static_cast<const unsigned char*>(from);
  if (count > 32) {
    std::memcpy(out, in, count);
  } else if (count >= 8) {
    for (std::size_t at = 0; at + 8 < count; at += 8) std::memcpy(out + at, in + at, 8);
    std::memcpy(out + count - 8, in + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + count - 4, in + count - 4, 4);
  } else {
    for (std::size_t at = 0; at < count; ++at) out[at] = in[at];
  }
}

}  // namespace kvl
