#include <zlib.h>

#include <array>
#include <memory>

#include "kvl/failure_report.h"
#include "kvl/lz_streams.h"
#include "final_write.h"
#include "lz_result.h"

namespace kvl {

namespace {

// zlib's deflate state, released whatever way the stream goes.
struct DeflateState {
  DeflateState() = default;
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;
  ~DeflateState() {
    if (m_open) deflateEnd(&m_stream);
  }

  z_stream m_stream{};
  bool m_open = false;
};

class LZ_OutStream_Impl final : public LZ_OutStream {
 public:
  LZ_OutStream_Impl(OutStream& target, LZ_CompressionLevel level, LZ_WindowBits windowBits,
                    LZ_MemoryLevel memoryLevel)
      : m_target(target), m_level(level), m_uncaughtAtConstruction(UncaughtNow()) {
    Check(deflateInit2(&m_zlib.m_stream, static_cast<int>(level), Z_DEFLATED, static_cast<int>(windowBits),
                       static_cast<int>(memoryLevel), Z_DEFAULT_STRATEGY));
    m_zlib.m_open = true;
  }

  ~LZ_OutStream_Impl() override {
    if (!m_zlib.m_open || !m_healthy || Unwinding(m_uncaughtAtConstruction)) return;
    try {
      Finish();
    } catch (...) {
      WarnFailedFinalWrite();
    }
  }

  void PutData(const void* data, std::uint32_t length) override {
    if (length == 0) return;
    RequireUsable();
    z_stream& zlib = m_zlib.m_stream;
    zlib.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zlib.avail_in = length;
    do {
      Deflate(Z_NO_FLUSH);
    } while (zlib.avail_out == 0 || zlib.avail_in > 0);
  }

  void SetLevel(LZ_CompressionLevel level) override {
    RequireUsable();
    z_stream& zlib = m_zlib.m_stream;
    // zlib compresses what it holds at the old level first; when that does
    // not fit the buffer it asks to be called again.
    for (;;) {
      zlib.next_out = m_buffer.data();
      zlib.avail_out = m_buffer.size();
      const int result = deflateParams(&zlib, static_cast<int>(level), Z_DEFAULT_STRATEGY);
      const bool again = result == Z_BUF_ERROR && zlib.avail_out == 0;
      if (!again) Check(result);
      Deliver();
      if (!again) break;
    }
    m_level = level;
  }

  LZ_CompressionLevel Level() const override { return m_level; }

  void Finish() override {
    if (!m_zlib.m_open) return;
    RequireUsable();
    while (Deflate(Z_FINISH) != Z_STREAM_END) {
    }
    m_zlib.m_open = false;
    Check(deflateEnd(&m_zlib.m_stream));
  }

 private:
  void RequireUsable() {
    if (!m_healthy || !m_zlib.m_open) Error(LZ_ErrorStream);
  }

  // One round of deflate into the block buffer, then hands the block on.
  int Deflate(int flush) {
    z_stream& zlib = m_zlib.m_stream;
    zlib.next_out = m_buffer.data();
    zlib.avail_out = m_buffer.size();
    const int result = deflate(&zlib, flush);
    Check(result);
    Deliver();
    return result;
  }

  void Deliver() {
    const auto produced = static_cast<std::uint32_t>(m_buffer.size() - m_zlib.m_stream.avail_out);
    if (produced == 0) return;
    // A target that fails leaves the compressed data incomplete: the stream
    // is unusable from here on.
    m_healthy = false;
    m_target.PutData(m_buffer.data(), produced);
    m_healthy = true;
  }

  void Check(int result) {
    m_healthy = false;
    if (const int failure = lz::DeflateFailure(result)) Error(failure);
    m_healthy = true;
  }

  OutStream& m_target;
  LZ_CompressionLevel m_level;
  DeflateState m_zlib;
  bool m_healthy = false;
  const int m_uncaughtAtConstruction;
  // Compressed output leaves in blocks of this size, so the writer never holds
  // more than one block.
  std::array<Bytef, 1024> m_buffer;
};

}  // namespace

LZ_OutStream::~LZ_OutStream() = default;

std::unique_ptr<LZ_OutStream> LZ_OutStream::New(OutStream& target, LZ_CompressionLevel level,
                                                LZ_WindowBits windowBits, LZ_MemoryLevel memoryLevel) {
  return std::make_unique<LZ_OutStream_Impl>(target, level, windowBits, memoryLevel);
}

}  // namespace kvl
