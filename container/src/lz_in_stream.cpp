#include <zlib.h>

#include <array>
#include <memory>

#include "kvl/failure_report.h"
#include "kvl/lz_streams.h"
#include "lz_result.h"

namespace kvl {

namespace {

// zlib's inflate state, released whatever way the stream goes. Ending an
// inflate stream has nothing to report: nothing is written.
struct InflateState {
  InflateState() = default;
  InflateState(const InflateState&) = delete;
  InflateState& operator=(const InflateState&) = delete;
  ~InflateState() {
    if (m_open) inflateEnd(&m_stream);
  }

  z_stream m_stream{};
  bool m_open = false;
};

class LZ_InStream_Impl final : public LZ_InStream {
 public:
  LZ_InStream_Impl(InStream& source, LZ_WindowBits windowBits) : m_source(source) {
    m_zlib.m_stream.next_in = m_input.data();
    m_zlib.m_stream.avail_in = 0;
    Check(inflateInit2(&m_zlib.m_stream, static_cast<int>(windowBits)));
    m_zlib.m_open = true;
  }

  std::uint32_t GetData(void* buffer, std::uint32_t length) override {
    if (length == 0 || m_ended) return 0;
    if (!m_healthy) Error(LZ_ErrorStream);
    z_stream& zlib = m_zlib.m_stream;
    zlib.next_out = static_cast<Bytef*>(buffer);
    zlib.avail_out = length;
    while (zlib.avail_out > 0) {
      if (zlib.avail_in == 0 && !Refill()) break;
      const int result = inflate(&zlib, Z_NO_FLUSH);
      Check(result);
      if (result == Z_STREAM_END) {
        m_ended = true;
        break;
      }
    }
    return length - zlib.avail_out;
  }

  bool Ended() const override { return m_ended; }

 private:
  bool Refill() {
    // A source that fails leaves the stream where nobody can tell what was
    // read: it is unusable from here on.
    m_healthy = false;
    const std::uint32_t got = m_source.GetData(m_input.data(), m_input.size());
    m_healthy = true;
    m_zlib.m_stream.next_in = m_input.data();
    m_zlib.m_stream.avail_in = got;
    return got > 0;
  }

  void Check(int result) {
    m_healthy = false;
    if (const int failure = lz::InflateFailure(result)) Error(failure);
    m_healthy = true;
  }

  InStream& m_source;
  InflateState m_zlib;
  bool m_healthy = false;
  bool m_ended = false;
  // Compressed input is taken in blocks of this size.
  std::array<Bytef, 512> m_input;
};

}  // namespace

LZ_InStream::~LZ_InStream() = default;

std::unique_ptr<LZ_InStream> LZ_InStream::New(InStream& source, LZ_WindowBits windowBits) {
  return std::make_unique<LZ_InStream_Impl>(source, windowBits);
}

}  // namespace kvl
