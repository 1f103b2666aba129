/*
 * Serves reads of the input through a few aligned 64 KiB windows, replacing the least recently
 * used one. Read copies across windows, WindowAt finds or loads a window, and ReadInput reads the
 * storage directly.
 */
#include "cf_read_cache.h"

#include <algorithm>
#include <cstring>

namespace kvl {

bool CF_ReadCache::ReadInput(void* buffer, std::uint32_t length, std::uint32_t offset) {
  // Seek reports the position it reached; any other value means the offset was not reached.
  if (m_input.Seek(static_cast<std::int32_t>(offset), SeekOrigin::Begin) != offset) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const std::uint32_t got = m_input.GetData(out, length);
    if (got == 0) return false;
    out += got;
    length -= got;
  }
  return true;
}

const CF_ReadCache::Window* CF_ReadCache::WindowAt(std::uint32_t offset) {
  // Unsigned subtraction wraps an offset below start to a large value, so one comparison tests
  // both bounds.
  if (m_last != nullptr && offset - m_last->start < m_last->length) return m_last;
  Window* oldest = &m_windows[0];
  for (Window& window : m_windows) {
    if (window.used != 0 && offset - window.start < window.length) {
      window.used = ++m_clock;
      return m_last = &window;
    }
    // Empty windows have used 0, so they are filled before a used window is replaced.
    if (window.used < oldest->used) oldest = &window;
  }
  // Offset 70000 loads the window at 65536, cut short at the end to min(65536, m_end - 65536).
  const std::uint32_t start = offset / kWindowBytes * kWindowBytes;
  const std::uint32_t length = std::min(kWindowBytes, m_end - start);
  if (!oldest->bytes) oldest->bytes = std::make_unique_for_overwrite<unsigned char[]>(kWindowBytes);
  // The window is marked empty first, so a failed read leaves no window claiming stale bytes.
  oldest->used = 0;
  m_last = nullptr;
  if (!ReadInput(oldest->bytes.get(), length, start)) return nullptr;
  oldest->start = start;
  oldest->length = length;
  oldest->used = ++m_clock;
  return m_last = oldest;
}

bool CF_ReadCache::Read(void* buffer, std::uint32_t length, std::uint32_t offset) {
  if (length >= kWindowBytes) return ReadInput(buffer, length, offset);
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const Window* window = WindowAt(offset);
    if (window == nullptr) return false;
    const std::uint32_t within = offset - window->start;
    const std::uint32_t piece = std::min(length, window->length - within);
    std::memcpy(out, window->bytes.get() + within, piece);
    out += piece;
    offset += piece;
    length -= piece;
  }
  return true;
}

}  // namespace kvl
