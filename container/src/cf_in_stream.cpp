#include <algorithm>

#include "byte_order.h"
#include "cf_reader.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

CF_InStream::~CF_InStream() = default;

CF_OLEInStream::InImpl::InImpl(CF_Reader& reader, std::uint32_t pieceListOffset) : m_reader(&reader) {
  const std::uint64_t end = reader.BodyEnd();
  if (pieceListOffset < codefile::kHeaderBytes || std::uint64_t{pieceListOffset} + 4 > end) Error(CF_ErrorShortRead);
  unsigned char count[4];
  reader.Read(count, 4, pieceListOffset);
  const std::uint32_t pieces = le::Load32(count);
  if (pieces > (end - pieceListOffset - 4) / codefile::kPieceBytes) Error(CF_ErrorShortRead);
  std::vector<unsigned char> list(std::size_t{pieces} * codefile::kPieceBytes);
  if (!list.empty()) reader.Read(list.data(), static_cast<std::uint32_t>(list.size()), CF_Reader::kCurrent);
  m_pieces.resize(pieces);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    codefile::Piece& piece = m_pieces[i];
    piece.offset = le::Load32(list.data() + codefile::kPieceBytes * i);
    piece.length = le::Load32(list.data() + codefile::kPieceBytes * i + 4);
    if (piece.offset < codefile::kHeaderBytes || std::uint64_t{piece.offset} + piece.length > end) {
      Error(CF_ErrorShortRead);
    }
  }
}

std::uint32_t CF_OLEInStream::InImpl::GetData(void* buffer, std::uint32_t length) {
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < length && !m_pieces.empty()) {
    const codefile::Piece& piece = m_pieces.back();
    const std::uint32_t count = std::min(piece.length - m_consumed, length - done);
    if (count > 0) {
      if (m_reader == nullptr) Error(OLE_ErrorReverted);
      m_reader->Read(out + done, count, piece.offset + m_consumed);
      done += count;
      m_consumed += count;
    }
    if (m_consumed == piece.length) {
      m_pieces.pop_back();
      m_consumed = 0;
    }
  }
  return done;
}

CF_OLEInStream::CF_OLEInStream(CF_Reader& reader, const CF_DirectoryEntry& entry)
    : m_reader(&reader), m_mode(entry.mode), m_impl(reader, entry.pieceListOffset) {}

CF_OLEInStream::~CF_OLEInStream() {
  if (m_reader != nullptr) m_reader->ReleaseStream(*this);
}

void CF_OLEInStream::Detach() noexcept {
  m_reader = nullptr;
  m_impl.Detach();
}

std::uint32_t CF_OLEInStream::GetData(void* buffer, std::uint32_t length) {
  if (m_reader == nullptr) Error(OLE_ErrorReverted);
  if (m_mode != CF_Deflated) return m_impl.GetData(buffer, length);
  if (!m_inflate) m_inflate = LZ_InStream::New(m_impl, LZ_WindowBits::Small);
  const std::uint32_t got = m_inflate->GetData(buffer, length);
  // The pieces ran out before the compressed data ended.
  if (got < length && !m_inflate->Ended()) Error(CF_ErrorShortRead);
  return got;
}

}  // namespace kvl
