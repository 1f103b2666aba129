/*
 * Keeps files in memory. MemOutFile owns a growable byte buffer with a logical size and a write
 * position. MemInFile reads through Size() and Data() from the position that Seek moves. MemFile
 * forwards its assignments and Data() to MemOutFile. Writes past the size zero-fill the gap, and
 * Resize cuts or extends the data to the position.
 */
#include "kvl/mem_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace kvl {

namespace {

// A new memory file starts small: most of them carry a few fields.
constexpr std::uint32_t kFirstCapacity = 2;
// Sizes and positions are u32. PutData computes the end in 64 bits and rejects any end above this,
// so position 0xFFFFFFF0 with length 0x20 throws std::bad_alloc instead of wrapping.
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

// The bytes start uninitialised, so every caller copies or zero-fills each byte it later exposes.
ArrayObjKeeper<char> Allocate(std::uint32_t size) { return std::make_unique_for_overwrite<char[]>(size); }

// Copies the first `kept` bytes of `from` and zero-fills the rest up to `size`.
ArrayObjKeeper<char> Reallocate(const char* from, std::uint32_t kept, std::uint32_t size) {
  auto buffer = Allocate(size);
  if (kept > 0) std::memcpy(buffer.get(), from, kept);
  std::memset(buffer.get() + kept, 0, size - kept);
  return buffer;
}

}  // namespace

MemSeekMethod::~MemSeekMethod() = default;

std::uint32_t MemSeekMethod::Seek(std::int32_t offset, SeekOrigin origin) {
  // A negative offset converts to a large unsigned value, so Current and End subtract by modular
  // arithmetic: position 10 with offset -4 gives 6. The position may pass Size(); a later PutData
  // zero-fills the gap.
  const auto delta = static_cast<std::uint32_t>(offset);
  switch (origin) {
    case SeekOrigin::Begin: m_position = delta; break;
    case SeekOrigin::Current: m_position += delta; break;
    case SeekOrigin::End: m_position = Size() + delta; break;
  }
  return m_position;
}

MemInFile::~MemInFile() = default;

std::uint32_t MemInFile::GetData(void* buffer, std::uint32_t length) {
  const std::uint32_t size = Size();
  if (length == 0 || m_position >= size) return 0;
  const std::uint32_t count = std::min(length, size - m_position);
  std::memcpy(buffer, Data() + m_position, count);
  m_position += count;
  return count;
}

MemOutFile::MemOutFile() : m_buffer(Allocate(kFirstCapacity)), m_capacity(kFirstCapacity) {}

// A copy gets a buffer of exactly the source's size, with its position at the end, so the next
// write appends.
MemOutFile::MemOutFile(const MemOutFile& other)
    : m_buffer(Reallocate(other.m_buffer.get(), other.m_size, other.m_size)),
      m_capacity(other.m_size),
      m_size(other.m_size) {
  m_position = m_size;
}

// The source is left with a null buffer and capacity 0. A later write to it allocates afresh,
// because any nonzero end exceeds capacity 0.
MemOutFile::MemOutFile(MemOutFile&& other) noexcept
    : m_buffer(std::move(other.m_buffer)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0)) {
  m_position = std::exchange(other.m_position, 0);
}

MemOutFile& MemOutFile::operator=(const MemOutFile& other) {
  if (this != &other) {
    m_buffer = Reallocate(other.m_buffer.get(), other.m_size, other.m_size);
    m_capacity = other.m_size;
    m_size = other.m_size;
    m_position = m_size;
  }
  return *this;
}

MemOutFile& MemOutFile::operator=(MemOutFile&& other) noexcept {
  if (this != &other) {
    m_buffer = std::move(other.m_buffer);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_size = std::exchange(other.m_size, 0);
    m_position = std::exchange(other.m_position, 0);
  }
  return *this;
}

MemOutFile::~MemOutFile() = default;

void MemOutFile::PutData(const void* data, std::uint32_t length) {
  if (length == 0 || data == nullptr) return;
  const std::uint64_t position = m_position;
  const std::uint64_t end = position + length;
  if (end > kMaxSize) throw std::bad_alloc();

  if (end > m_capacity) {
    // Growing by the length plus twice the position keeps appends amortised
    // linear. The old buffer lives until the copy is done, so `data` may point
    // into it.
    const auto capacity = static_cast<std::uint32_t>(std::min(length + 2 * position, kMaxSize));
    // The capacity always covers end, because length + 2 * position is at least position + length
    // and end was already checked against kMaxSize. For example, position 2 and length 3 in a
    // buffer of 2 give capacity 7.
    auto buffer = Allocate(capacity);
    if (m_size > 0) std::memcpy(buffer.get(), m_buffer.get(), m_size);
    // A gap between the old size and the write position, left by Seek, is zero-filled.
    if (position > m_size) std::memset(buffer.get() + m_size, 0, position - m_size);
    std::memcpy(buffer.get() + position, data, length);
    m_buffer = std::move(buffer);
    m_capacity = capacity;
  } else {
    if (position > m_size) std::memset(m_buffer.get() + m_size, 0, position - m_size);
    // memmove is used because data may overlap this buffer.
    std::memmove(m_buffer.get() + position, data, length);
  }
  m_position = static_cast<std::uint32_t>(end);
  // Overwriting inside existing data never shrinks the file.
  m_size = std::max(m_size, m_position);
}

const char* MemOutFile::Data() const { return m_buffer.get(); }

void MemOutFile::Resize() {
  // Cuts or extends the data to the position and drops spare capacity. Size 10 at position 4 keeps
  // 4 bytes; position 12 keeps all 10 and adds two zero bytes.
  m_buffer = Reallocate(m_buffer.get(), std::min(m_position, m_size), m_position);
  m_capacity = m_position;
  m_size = m_position;
}

std::uint32_t MemOutFile::Size() const { return m_size; }

// The buffer and capacity stay, so refilling reuses the memory.
void MemOutFile::Clear() {
  m_position = 0;
  m_size = 0;
}

MemFile& MemFile::operator=(const MemFile& other) {
  MemOutFile::operator=(other);
  return *this;
}

MemFile& MemFile::operator=(MemFile&& other) noexcept {
  MemOutFile::operator=(std::move(other));
  return *this;
}

MemFile::~MemFile() = default;

const char* MemFile::Data() const { return MemOutFile::Data(); }

}  // namespace kvl
