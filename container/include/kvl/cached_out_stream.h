// Container library, lowest layer: a write cache. Many small writes reach the
// target in blocks of up to 4096 bytes, large writes bypass the copy, and the
// cache counts the offset in the target at which every byte lands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kvl/export.h"
#include "kvl/streams.h"

namespace kvl {

class KVL_API CachedOutStream : public OutStream {
 public:
  explicit CachedOutStream(OutStream& target);
  explicit CachedOutStream(std::unique_ptr<OutStream> target);
  // Two caches over one target would interleave their blocks.
  CachedOutStream(const CachedOutStream&) = delete;
  CachedOutStream& operator=(const CachedOutStream&) = delete;
  // Hands the cached bytes to the target unless an exception is unwinding or
  // a write to the target failed before; a failure here is reported as a
  // warning, so call Finish to receive it. An owned target is destroyed after.
  ~CachedOutStream() override;

  // An offset that would pass 2^32 - 1 throws std::bad_alloc: the container's
  // offsets are 32-bit and must not wrap.
  void PutData(const void* data, std::uint32_t length) override;
  // The offset in the target at which the next byte will land.
  std::uint32_t GetOffset() const { return m_flushedOffset + m_fill; }
  // Hands every cached byte to the target now; a failure of the target is
  // thrown.
  void Finish() { Flush(); }
  // Drops the cached bytes, so that nothing more reaches the target: for an
  // owner whose output has already failed.
  void Abandon() { m_fill = 0; }

 protected:
  // For targets that already hold `firstOffset` bytes the cache did not write
  // (a header filled in last).
  CachedOutStream(OutStream& target, std::uint32_t firstOffset);
  CachedOutStream(std::unique_ptr<OutStream> target, std::uint32_t firstOffset);
  void Flush();
  // Room for `length` bytes, at most kRoomMax, in the cache, which is
  // flushed first when they do not fit; the caller fills them and Commit()s
  // them. The offset checks of PutData hold.
  static constexpr std::uint32_t kRoomMax = 4096;
  char* Room(std::uint32_t length) {
    if (kCacheSize - m_fill >= length && std::uint64_t{GetOffset()} + length <= 0xFFFFFFFFu) {
      return m_buffer.data() + m_fill;
    }
    return FlushForRoom(length);
  }
  void Commit(std::uint32_t length) { m_fill += length; }

 private:
  // Blocks of this size make few, large target writes...
  static constexpr std::uint32_t kCacheSize = 4096;
  static_assert(kRoomMax <= kCacheSize);
  // ...while writes above half a block gain nothing from being copied first.
  static constexpr std::uint32_t kDirectWriteAbove = 2048;

  // Room when the cache must be flushed first, or the offset would pass
  // 2^32 - 1.
  char* FlushForRoom(std::uint32_t length);

  std::unique_ptr<OutStream> m_ownedTarget;
  OutStream* m_target;
  std::uint32_t m_flushedOffset;
  std::uint32_t m_fill = 0;
  // Set while the target writes, so that a failed write is not retried by the
  // destructor.
  bool m_targetFailed = false;
  int m_uncaughtAtConstruction;
  std::array<char, kCacheSize> m_buffer;
};

}  // namespace kvl
