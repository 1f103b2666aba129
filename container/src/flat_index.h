// Internal to the container library: a hash index over entries that live
// elsewhere (a name buffer, a directory read whole), for tables of up to
// millions of keys. One flat array of slots, open addressing with linear
// probes; a slot holds a key's 32-bit hash beside its entry number, so a
// probe rarely has to look at the entry itself. No node per key, so
// building and dropping the index cost one allocation each.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "large_blocks.h"

namespace kvl {

// The `left` (1 to 7) bytes at `at` as a little-endian word, zero above
// them. With `after` (at least 8 bytes end at at + left) they are loaded as
// the top of the word that ends there; else in at most three loads that
// stay inside them.
inline std::uint64_t TailWord(const char* at, std::size_t left, bool after) {
  if constexpr (std::endian::native == std::endian::little) {
    if (after) {
      std::uint64_t word;
      std::memcpy(&word, at + left - 8, 8);
      return word >> (64 - 8 * left);
    }
    if (left >= 4) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + left - 4, 4);
      return std::uint64_t{low} | std::uint64_t{high} << (8 * (left - 4));
    }
    const auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    return byte(0) | byte(left / 2) << (8 * (left / 2)) | byte(left - 1) << (8 * (left - 1));
  }
  std::uint64_t word = 0;
  std::memcpy(&word, at, left);
  return word;
}

// A 32-bit hash of bytes, spread over all bits (the code file's own name
// hash keeps mostly the last bytes of a name, and long names share their
// first ones).
inline std::uint32_t HashBytes(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = bytes.size() * kMultiplier;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    hash = (hash ^ TailWord(at, left, bytes.size() >= 8)) * kMultiplier;
  }
  hash ^= hash >> 32;
  hash *= kMultiplier;
  return static_cast<std::uint32_t>(hash >> 32);
}

// A 32-bit hash of two 32-bit numbers.
inline std::uint32_t HashPair(std::uint32_t first, std::uint32_t second) {
  std::uint64_t hash = (std::uint64_t{first} << 32 | second) * 0x9E3779B97F4A7C15ull;
  hash ^= hash >> 31;
  hash *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(hash >> 32);
}

class FlatIndex {
 public:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;

  // Room for `count` entries without growing.
  void Reserve(std::size_t count) {
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots > m_capacity) Rehash(slots);
  }

  // The entry whose key `matches` (called with an entry number) accepts,
  // or kAbsent.
  template <typename Matches>
  std::uint32_t Find(std::uint32_t hash, Matches&& matches) const {
    if (m_capacity == 0) return kAbsent;
    for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
      const std::uint64_t slot = m_slots[at];
      if (slot == 0) return kAbsent;
      const auto entry = static_cast<std::uint32_t>(slot) - 1;
      if (static_cast<std::uint32_t>(slot >> 32) == hash && matches(entry)) return entry;
    }
  }

  // Enters `entry` under the hash; the caller has made sure no entry with
  // its key is there.
  void Add(std::uint32_t hash, std::uint32_t entry) {
    if (2 * (m_count + 1) > m_capacity) Rehash(m_capacity == 0 ? 16 : 2 * m_capacity);
    Place(hash, entry);
    ++m_count;
  }

  std::size_t Size() const { return m_count; }

 private:
  void Place(std::uint32_t hash, std::uint32_t entry) {
    std::size_t at = hash & m_mask;
    while (m_slots[at] != 0) at = (at + 1) & m_mask;
    m_slots[at] = std::uint64_t{hash} << 32 | (std::uint64_t{entry} + 1);
  }

  void Rehash(std::size_t slots) {
    LargeArray<std::uint64_t> grown(slots);
    std::fill(grown.begin(), grown.end(), 0);
    std::swap(grown, m_slots);
    const std::size_t old = m_capacity;
    m_capacity = slots;
    m_mask = slots - 1;
    for (std::size_t at = 0; at < old; ++at) {
      const std::uint64_t slot = grown[at];
      if (slot != 0) Place(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1);
    }
  }

  LargeArray<std::uint64_t> m_slots{0};
  std::size_t m_capacity = 0;
  std::size_t m_mask = 0;
  std::size_t m_count = 0;
};

}  // namespace kvl
