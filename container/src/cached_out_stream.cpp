/*
 * Gathers written bytes in a fixed cache and hands them to a target stream, borrowed or owned, in
 * larger pieces. PutData copies into the cache, flushing it when full and passing long writes
 * straight through. FlushForRoom flushes when needed and returns where a caller may write next in
 * the cache. m_targetFailed stays set when a target write throws, so the destructor then skips its
 * final flush, as it also does when Unwinding reports an exception in flight.
 */
#include "kvl/cached_out_stream.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "final_write.h"

namespace kvl {

CachedOutStream::CachedOutStream(OutStream& target) : CachedOutStream(target, 0) {}

CachedOutStream::CachedOutStream(std::unique_ptr<OutStream> target) : CachedOutStream(std::move(target), 0) {}

CachedOutStream::CachedOutStream(OutStream& target, std::uint32_t firstOffset)
    : m_target(&target), m_flushedOffset(firstOffset), m_uncaughtAtConstruction(UncaughtNow()) {}

CachedOutStream::CachedOutStream(std::unique_ptr<OutStream> target, std::uint32_t firstOffset)
    : m_ownedTarget(std::move(target)),
      m_target(m_ownedTarget.get()),
      m_flushedOffset(firstOffset),
      m_uncaughtAtConstruction(UncaughtNow()) {}

CachedOutStream::~CachedOutStream() {
  if (m_targetFailed || Unwinding(m_uncaughtAtConstruction)) return;
  try {
    Flush();
  } catch (...) {
    WarnFailedFinalWrite();
  }
}

void CachedOutStream::PutData(const void* data, std::uint32_t length) {
  if (data == nullptr || length == 0) return;
  // A write that would carry the offset past 32 bits is refused as an allocation failure before
  // anything is copied or flushed.
  if (std::uint64_t{GetOffset()} + length > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();

  if (m_fill + length <= kCacheSize) {
    std::memcpy(m_buffer.data() + m_fill, data, length);
    m_fill += length;
    return;
  }
  // Flushing first keeps the target's bytes in order, since the cached bytes must precede the new
  // ones.
  Flush();
  if (length > kDirectWriteAbove) {
    m_targetFailed = true;
    m_target->PutData(data, length);
    m_targetFailed = false;
    m_flushedOffset += length;
  } else {
    std::memcpy(m_buffer.data(), data, length);
    m_fill = length;
  }
}

char* CachedOutStream::FlushForRoom(std::uint32_t length) {
  if (std::uint64_t{GetOffset()} + length > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  if (kCacheSize - m_fill < length) Flush();
  return m_buffer.data() + m_fill;
}

void CachedOutStream::Flush() {
  if (m_fill == 0) return;
  m_targetFailed = true;
  m_target->PutData(m_buffer.data(), m_fill);
  m_targetFailed = false;
  m_flushedOffset += m_fill;
  m_fill = 0;
}

}  // namespace kvl
