#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "cf_writer.h"
#include "final_write.h"
#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/ole_object.h"

namespace kvl {

CF_OutStream::~CF_OutStream() = default;

void CF_OLEOutStream::OutImpl::PutData(const void* data, std::uint32_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const std::uint32_t piece = std::min(length, codefile::kChunkBytes - m_fill);
    std::memcpy(m_chunk.data() + m_fill, bytes, piece);
    m_fill += piece;
    bytes += piece;
    length -= piece;
    if (m_fill == codefile::kChunkBytes) {
      m_pieces.push_back({m_writer.Write(m_chunk.data(), m_fill), m_fill});
      m_fill = 0;
    }
  }
}

void CF_OLEOutStream::OutImpl::Close() {
  m_pieces.push_back({m_writer.Write(m_chunk.data(), m_fill), m_fill});
  m_fill = 0;
}

CF_OLEOutStream::CF_OLEOutStream(CF_Writer& writer, codefile::StreamKey key, int mode, std::uint64_t serial)
    : m_writer(&writer), m_serial(serial), m_key(key), m_mode(mode), m_uncaughtAtConstruction(UncaughtNow()), m_impl(writer) {}

CF_OLEOutStream::~CF_OLEOutStream() {
  if (m_state == State::Open && !Unwinding(m_uncaughtAtConstruction)) {
    try {
      Finish();
    } catch (...) {
      WarnFailedFinalWrite();
    }
  }
  if (m_writer != nullptr) m_writer->ForgetStream(*this);
}

void CF_OLEOutStream::Detach() noexcept {
  m_writer = nullptr;
  if (m_state == State::Open) m_state = State::Detached;
}

void CF_OLEOutStream::RequireOpen() const {
  if (m_state != State::Open) Error(OLE_ErrorReverted);
}

void CF_OLEOutStream::SetKey(std::uint32_t nameId, std::int32_t index) { m_key = {index, nameId}; }

void CF_OLEOutStream::PutData(const void* data, std::uint32_t length) {
  if (length == 0) return;
  RequireOpen();
  // A failure leaves the stream's data incomplete: it is unusable from here.
  m_state = State::Failed;
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const std::uint32_t piece = std::min(length, codefile::kBlockBytes - m_fill);
    std::memcpy(m_block.data() + m_fill, bytes, piece);
    m_fill += piece;
    bytes += piece;
    length -= piece;
    if (m_fill == codefile::kBlockBytes) WriteBlock();
  }
  m_state = State::Open;
}

void CF_OLEOutStream::ChooseMode() {
  if (m_fill == codefile::kBlockBytes) {
    m_mode = CF_Deflated;
    return;
  }
  // Deflate's overhead can outweigh its gain on a short stream: try it.
  MemFile trial;
  const auto deflate = LZ_OutStream::New(trial, LZ_CompressionLevel::Default, LZ_WindowBits::Default,
                                         LZ_MemoryLevel::Default);
  deflate->PutData(m_block.data(), m_fill);
  deflate->Finish();
  m_mode = trial.Size() < m_fill ? CF_Deflated : CF_Raw;
}

void CF_OLEOutStream::WriteBlock() {
  if (m_mode == CF_Automatic) ChooseMode();
  if (m_mode == CF_Deflated) {
    if (!m_deflate) {
      m_deflate = LZ_OutStream::New(m_impl, LZ_CompressionLevel::Default, LZ_WindowBits::Small, LZ_MemoryLevel::Small);
    }
    m_deflate->PutData(m_block.data(), m_fill);
  } else {
    m_impl.PutData(m_block.data(), m_fill);
  }
  m_fill = 0;
}

void CF_OLEOutStream::Finish() {
  if (m_state == State::Finished) return;
  RequireOpen();
  m_state = State::Failed;
  WriteBlock();
  if (m_deflate) {
    m_deflate->Finish();
    m_deflate.reset();
  }
  m_impl.Close();

  const std::vector<codefile::Piece>& pieces = m_impl.Pieces();
  MemFile list;
  le::Put32(list, static_cast<std::uint32_t>(pieces.size()));
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    le::Put32(list, piece->offset);
    le::Put32(list, piece->length);
  }
  const std::uint32_t listOffset = m_writer->Write(list.Data(), list.Size());
  m_writer->RecordStream(*this, m_key, static_cast<std::uint8_t>(m_mode), listOffset);
  m_writer = nullptr;
  m_state = State::Finished;
}

}  // namespace kvl
