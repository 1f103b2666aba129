// Internal to the container library: append-only stores for tables that grow
// to millions of entries while a code file is written. They grow in blocks
// that never move, so growing copies nothing and touches no more memory
// than the table holds: a first small block, then large blocks
// (large_blocks.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "large_blocks.h"

namespace kvl {

// Values of a trivially copyable type, numbered from 0.
template <typename T>
class ChunkedArray {
 public:
  std::size_t Size() const { return m_size; }

  T& operator[](std::size_t at) { return *Address(at); }
  const T& operator[](std::size_t at) const { return *Address(at); }

  // Calls visit(value, number) for each value, in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t block = 0, first = 0; first < m_size; ++block) {
      const T* const values = reinterpret_cast<const T*>(m_blocks[block].get());
      const std::size_t end = std::min(m_size, first + (block == 0 ? kFirstCount : kLargeCount));
      for (std::size_t at = first; at < end; ++at) visit(values[at - first], at);
      first = end;
    }
  }

  void PushBack(const T& value) {
    if (m_size == m_capacity) {
      const std::size_t count = m_blocks.empty() ? kFirstCount : kLargeCount;
      m_blocks.push_back(AllocateBlocks(count * sizeof(T)));
      m_capacity += count;
    }
    *Address(m_size++) = value;
  }

 private:
  static constexpr std::size_t kFirstCount = 4096;
  static constexpr std::size_t kLargeCount = kLargeBlockBytes / sizeof(T);

  T* Address(std::size_t at) const {
    if (at < kFirstCount) return reinterpret_cast<T*>(m_blocks[0].get()) + at;
    at -= kFirstCount;
    return reinterpret_cast<T*>(m_blocks[1 + at / kLargeCount].get()) + at % kLargeCount;
  }

  std::vector<LargeBlockPtr> m_blocks;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// Byte strings of up to 65,535 bytes, each kept with its length; a string
// is found again by the position Append returned.
class ChunkedStrings {
 public:
  static constexpr std::size_t kMaxLength = 0xFFFF;

  // The string `first` + `second` + `third`, at most kMaxLength bytes.
  std::uint64_t Append(std::string_view first, std::string_view second = {}, std::string_view third = {}) {
    const std::size_t length = first.size() + second.size() + third.size();
    const std::size_t needed = 2 + length;
    unsigned char* at = Reserve(needed);
    at[0] = static_cast<unsigned char>(length);
    at[1] = static_cast<unsigned char>(length >> 8);
    at += 2;
    for (const std::string_view part : {first, second, third}) {
      if (part.empty()) continue;
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    return Commit(needed);
  }

  // The string `head` + `marker` + `tail`, at most kMaxLength bytes: a
  // stream's name as a folder makes it.
  std::uint64_t AppendJoined(std::string_view head, char marker, std::string_view tail) {
    const std::size_t length = head.size() + 1 + tail.size();
    unsigned char* at = Reserve(2 + length);
    at[0] = static_cast<unsigned char>(length);
    at[1] = static_cast<unsigned char>(length >> 8);
    if (!head.empty()) std::memcpy(at + 2, head.data(), head.size());
    at[2 + head.size()] = static_cast<unsigned char>(marker);
    if (!tail.empty()) std::memcpy(at + 3 + head.size(), tail.data(), tail.size());
    return Commit(2 + length);
  }

  // Asks the processor to fetch the string, which will be wanted soon.
  void Prefetch(std::uint64_t position) const { __builtin_prefetch(Address(position)); }

  std::string_view At(std::uint64_t position) const {
    const unsigned char* at = Address(position);
    const std::size_t length = at[0] | (std::size_t{at[1]} << 8);
    return std::string_view(reinterpret_cast<const char*>(at + 2), length);
  }

 private:
  // A position is the block's number above the offset in it.
  static constexpr int kBlockShift = 21;
  static_assert(std::size_t{1} << kBlockShift == kLargeBlockBytes);
  // The first block is small; the others hold the longest string.
  static constexpr std::size_t kFirstBytes = 64 * 1024;
  static_assert(kLargeBlockBytes >= 2 + kMaxLength);

  static std::size_t Capacity(std::size_t block) { return block == 0 ? kFirstBytes : kLargeBlockBytes; }
  // Room for `needed` bytes at the end of the last block, a new block when
  // they do not fit.
  unsigned char* Reserve(std::size_t needed) {
    while (m_blocks.empty() || m_fill + needed > Capacity(m_blocks.size() - 1)) {
      m_blocks.push_back(AllocateBlocks(Capacity(m_blocks.size())));
      m_fill = 0;
    }
    return m_blocks.back().get() + m_fill;
  }
  // The position of the bytes Reserve gave, now taken.
  std::uint64_t Commit(std::size_t needed) {
    const std::uint64_t position = (std::uint64_t{m_blocks.size() - 1} << kBlockShift) + m_fill;
    m_fill += needed;
    return position;
  }
  const unsigned char* Address(std::uint64_t position) const {
    return m_blocks[position >> kBlockShift].get() + (position & (kLargeBlockBytes - 1));
  }

  std::vector<LargeBlockPtr> m_blocks;
  std::size_t m_fill = 0;
};

}  // namespace kvl
