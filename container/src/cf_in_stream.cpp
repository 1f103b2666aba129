/*
 * Reads one stream of a code file through its piece list. InImpl's constructor loads the list
 * through a CF_Reader and checks that every piece lies in the body past the header and that no
 * piece overlaps another piece or the list. A single short piece is copied into m_inline at once.
 * InImpl::GetData then serves bytes from that copy, from a read-ahead buffer filled through the
 * reader's View, or by Read calls. CF_OLEInStream wraps InImpl, inflates deflated streams, and
 * releases itself from the reader when destroyed; after Detach every read raises
 * OLE_ErrorReverted.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "byte_order.h"
#include "cf_reader.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

CF_InStream::~CF_InStream() = default;

namespace {

// Piece lists up to this many pieces are read on the stack.
constexpr std::uint32_t kListOnStack = 16;

}  // namespace

// The list's 4-byte count must lie past the header and end by BodyEnd; the 64-bit sum keeps an
// offset near the top of the range from wrapping.
CF_OLEInStream::InImpl::InImpl(CF_Reader& reader, std::uint32_t pieceListOffset) : m_reader(&reader) {
  const std::uint64_t end = reader.BodyEnd();
  if (pieceListOffset < codefile::kHeaderBytes || std::uint64_t{pieceListOffset} + 4 > end) Error(CF_ErrorShortRead);
  // The count and, where there is room, the first piece in one read: most
  // streams have one piece.
  std::array<unsigned char, 4 + codefile::kPieceBytes * kListOnStack> onStack;
  const bool firstRead = end - pieceListOffset >= 4 + codefile::kPieceBytes;
  reader.Read(onStack.data(), firstRead ? 4 + codefile::kPieceBytes : 4, pieceListOffset);
  const std::uint32_t pieces = le::Load32(onStack.data());
  // Dividing the bytes left after the count keeps pieces * kPieceBytes from overflowing; every
  // later size computed from pieces rests on this bound.
  if (pieces > (end - pieceListOffset - 4) / codefile::kPieceBytes) Error(CF_ErrorShortRead);
  // An empty list gives a stream that is ended from the start, so GetData returns 0.
  if (pieces == 0) {
    m_ended = true;
    return;
  }
  std::vector<unsigned char> onHeap;
  unsigned char* list = onStack.data() + 4;
  if (pieces > kListOnStack) {
    onHeap.resize(std::size_t{pieces} * codefile::kPieceBytes);
    list = onHeap.data();
  }
  // The single piece already came with the count; any other list is read whole, reading the first
  // piece again.
  if (pieces > 1 || !firstRead) reader.Read(list, pieces * codefile::kPieceBytes, pieceListOffset + 4);
  const auto piece = [&](std::uint32_t i) {
    const codefile::CF_Piece read{le::Load32(list + codefile::kPieceBytes * i),
                                  le::Load32(list + codefile::kPieceBytes * i + 4)};
    // Each piece must start past the header and end by the body's end.
    if (read.offset < codefile::kHeaderBytes || std::uint64_t{read.offset} + read.length > end) {
      Error(CF_ErrorShortRead);
    }
    return read;
  };
  if (pieces == 1) {
    m_current = piece(0);
    // The piece and the list lie apart: no byte of the file is two things.
    const std::uint64_t listEnd = std::uint64_t{pieceListOffset} + 4 + codefile::kPieceBytes;
    if (m_current.length > 0 && m_current.offset < listEnd &&
        pieceListOffset < std::uint64_t{m_current.offset} + m_current.length) {
      Error(CF_ErrorShortRead);
    }
    // A short stream is read whole now, beside its list.
    if (m_current.length <= kInlineBytes) {
      reader.Read(m_inline.data(), m_current.length, m_current.offset);
      // From here GetData copies from m_inline and never calls the reader again.
      m_inlined = true;
    }
    return;
  }
  m_more.reserve(pieces - 1);
  // The last piece of the list is read first, then the others from m_more's back, so in the list's
  // order from its end to its start.
  for (std::uint32_t i = 0; i + 1 < pieces; ++i) m_more.push_back(piece(i));
  m_current = piece(pieces - 1);

  // The pieces and the list lie apart: no byte of the file is two things.
  std::array<codefile::CF_Piece, kListOnStack + 1> spansOnStack;
  std::vector<codefile::CF_Piece> spansOnHeap;
  // The stack holds the list's span plus 16 pieces; longer lists use the heap.
  std::span<codefile::CF_Piece> spans(spansOnStack);
  if (pieces > kListOnStack) {
    spansOnHeap.resize(std::size_t{pieces} + 1);
    spans = spansOnHeap;
  }
  std::size_t spanCount = 0;
  spans[spanCount++] = {pieceListOffset, 4 + pieces * codefile::kPieceBytes};
  const auto add = [&](const codefile::CF_Piece& piece) {
    // Empty pieces take no bytes and cannot overlap, so they are left out.
    if (piece.length > 0) spans[spanCount++] = piece;
  };
  for (const codefile::CF_Piece& piece : m_more) add(piece);
  add(m_current);
  spans = spans.first(spanCount);
  if (spanCount > 1) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < spanCount; ++i) {
      // After sorting by offset, each span must start at or past the end of the one before it;
      // spans {100, 20} and {110, 8} give 110 - 100 = 10 < 20 and fail.
      if (spans[i].offset - spans[i - 1].offset < spans[i - 1].length) Error(CF_ErrorShortRead);
    }
  }
}

std::uint32_t CF_OLEInStream::InImpl::GetData(void* buffer, std::uint32_t length) {
  auto* out = static_cast<char*>(buffer);
  if (m_inlined) {
    if (m_reader == nullptr) Error(OLE_ErrorReverted);
    // Copies what is left of the inline piece, up to length; at its end this returns 0.
    const std::uint32_t count = std::min(m_current.length - m_consumed, length);
    std::memcpy(out, m_inline.data() + m_consumed, count);
    m_consumed += count;
    return count;
  }
  std::uint32_t done = 0;
  // Bytes read ahead by an earlier call go out first.
  if (m_aheadAt < m_aheadEnd) {
    if (m_reader == nullptr) Error(OLE_ErrorReverted);
    done = std::min(m_aheadEnd - m_aheadAt, length);
    std::memcpy(out, m_ahead.data() + m_aheadAt, done);
    m_aheadAt += done;
  }
  while (done < length && !m_ended) {
    const std::uint32_t left = m_current.length - m_consumed;
    const std::uint32_t count = std::min(left, length - done);
    if (count > 0) {
      if (m_reader == nullptr) Error(OLE_ErrorReverted);
      const std::uint32_t offset = m_current.offset + m_consumed;
      // A small read takes more of the piece along where the code file
      // holds it in memory: the small reads after it need no call.
      const std::uint32_t ahead = std::min(left, kAheadBytes);
      // With count 4 and ahead A, the first 4 bytes go out and the other A - 4 are kept in
      // m_ahead; m_consumed moves past all A.
      const unsigned char* const held = count < ahead ? m_reader->View(offset, ahead) : nullptr;
      if (held != nullptr) {
        std::memcpy(out + done, held, count);
        std::memcpy(m_ahead.data(), held + count, ahead - count);
        m_aheadAt = 0;
        m_aheadEnd = ahead - count;
        m_consumed += ahead;
      } else {
        m_reader->Read(out + done, count, offset);
        m_consumed += count;
      }
      done += count;
    }
    // At a piece's end the next one comes from m_more's back. A zero-length piece is passed over
    // the same way, since its count is 0.
    if (m_consumed == m_current.length) {
      m_consumed = 0;
      if (m_more.empty()) {
        m_ended = true;
      } else {
        m_current = m_more.back();
        m_more.pop_back();
      }
    }
  }
  // This is less than length only once the last piece is used up.
  return done;
}

CF_OLEInStream::CF_OLEInStream(CF_Reader& reader, const CF_StreamEntry& entry)
    : m_reader(&reader), m_mode(entry.mode), m_impl(reader, entry.pieceListOffset) {}

CF_OLEInStream::~CF_OLEInStream() {
  if (m_reader != nullptr) m_reader->ReleaseStream(*this);
}

// The storage's destructor calls this on streams still open; afterwards reads raise
// OLE_ErrorReverted and the destructor does not call back into the reader.
void CF_OLEInStream::Detach() noexcept {
  m_reader = nullptr;
  m_impl.Detach();
}

std::uint32_t CF_OLEInStream::GetData(void* buffer, std::uint32_t length) {
  if (m_reader == nullptr) Error(OLE_ErrorReverted);
  if (m_mode != CF_Deflated) return m_impl.GetData(buffer, length);
  // The inflater is made on the first read of a deflated stream and draws its input from m_impl.
  if (!m_inflate) m_inflate = LZ_InStream::New(m_impl, LZ_WindowBits::Small);
  const std::uint32_t got = m_inflate->GetData(buffer, length);
  // The pieces ran out before the compressed data ended.
  if (got < length && !m_inflate->Ended()) Error(CF_ErrorShortRead);
  return got;
}

}  // namespace kvl
