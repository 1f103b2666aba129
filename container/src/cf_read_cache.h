// Internal to the container library: the reads of a code file's body. A
// book's streams are small and read in nearly the order they were written,
// so the body is read in aligned windows of 64 KiB, a few kept at once:
// each window costs one read of the storage, and a stream, its piece list
// and its neighbours usually lie in the same one. Reads of a window or
// more go straight to the storage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kvl/streams.h"

namespace kvl {

class CF_ReadCache {
 public:
  // `input` is read at offsets below `end`, and must outlive the cache.
  CF_ReadCache(InFile& input, std::uint32_t end) : m_input(input), m_end(end) {}

  // Copies the bytes at [offset, offset + length), which the caller has
  // made sure lie below the end; false when the storage delivers fewer.
  bool Read(void* buffer, std::uint32_t length, std::uint32_t offset);
  // The bytes at [offset, offset + length) where they lie in one window,
  // valid until the next read; null when they straddle two windows or the
  // storage could not deliver them (Read then tells which).
  const unsigned char* View(std::uint32_t offset, std::uint32_t length) {
    // Most views lie in the window of the last one.
    const Window* window = m_last != nullptr && offset - m_last->start < m_last->length ? m_last : WindowAt(offset);
    if (window == nullptr || length > window->length - (offset - window->start)) return nullptr;
    return window->bytes.get() + (offset - window->start);
  }
  // How many bytes the window of the last view holds before `offset`,
  // which lies in it.
  std::uint32_t HeldBefore(std::uint32_t offset) const { return offset - m_last->start; }

 private:
  static constexpr std::uint32_t kWindowBytes = 64 * 1024;
  static constexpr std::size_t kWindows = 8;

  struct Window {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint64_t used = 0;  // when last read; 0: holds nothing
    std::unique_ptr<unsigned char[]> bytes;
  };

  // The window holding `offset`, read when no window holds it; null when
  // the storage could not deliver it.
  const Window* WindowAt(std::uint32_t offset);
  bool ReadInput(void* buffer, std::uint32_t length, std::uint32_t offset);

  InFile& m_input;
  const std::uint32_t m_end;
  std::array<Window, kWindows> m_windows;
  std::uint64_t m_clock = 0;
  const Window* m_last = nullptr;
};

}  // namespace kvl
