/*
 * Buffers one logical stream and appends it through a CF_Writer as pieces followed by a piece
 * list. CF_OLEOutStream::PutData sends raw data straight to OutImpl; other modes go through a
 * block that WriteBlock passes on, deflated or raw, and an automatic stream picks its mode at its
 * first block. OutImpl gathers bytes into a chunk that grows up to kChunkBytes and writes each
 * full chunk as a piece. Finish flushes the block and deflate, has OutImpl write the last chunk
 * and the list, then records the stream.
 */
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "cf_writer.h"
#include "final_write.h"
#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/ole_object.h"

namespace kvl {

namespace {

// Piece lists up to this many pieces are built on the stack.
constexpr std::uint32_t kListOnStack = 16;

}  // namespace

CF_OutStream::~CF_OutStream() = default;

// The buffer at least doubles, fits the wanted bytes, is at least 256 and never exceeds a chunk: a
// full 48-byte inline buffer with 10 wanted becomes 256. The copy runs before m_heap is replaced,
// because m_chunk may point into the old heap buffer.
void CF_OLEOutStream::OutImpl::Grow(std::uint32_t wanted) {
  const std::uint32_t capacity =
      std::min(codefile::kChunkBytes, std::max({2 * m_capacity, m_fill + wanted, std::uint32_t{256}}));
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(grown.get(), m_chunk, m_fill);
  m_heap = std::move(grown);
  m_chunk = m_heap.get();
  m_capacity = capacity;
}

void CF_OLEOutStream::OutImpl::AddPiece(codefile::CF_Piece piece) {
  if (m_pieces == 0) {
    m_first = piece;
  } else {
    m_more.push_back(piece);
  }
  ++m_pieces;
}

void CF_OLEOutStream::OutImpl::PutData(const void* data, std::uint32_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // Once the buffer reaches kChunkBytes, it is emptied as a piece below before it fills, so it
    // never grows past that size.
    if (m_fill == m_capacity) Grow(length);
    const std::uint32_t piece = std::min(length, m_capacity - m_fill);
    std::memcpy(m_chunk + m_fill, bytes, piece);
    m_fill += piece;
    bytes += piece;
    length -= piece;
    if (m_fill == codefile::kChunkBytes) {
      AddPiece({m_writer.Write(m_chunk, m_fill), m_fill});
      m_fill = 0;
    }
  }
}

std::uint32_t CF_OLEOutStream::OutImpl::Close() {
  constexpr std::uint32_t kOnePieceList = 4 + codefile::kPieceBytes;
  if (m_pieces == 0 && m_capacity - m_fill >= kOnePieceList) {
    // Most streams are one piece: the piece and its list, which follows
    // it, go out in one write.
    const std::uint32_t offset = m_writer.Write(m_chunk, 0);
    auto* list = reinterpret_cast<unsigned char*>(m_chunk + m_fill);
    le::Store32(list, 1);
    le::Store32(list + 4, offset);
    le::Store32(list + 8, m_fill);
    m_writer.Write(m_chunk, m_fill + kOnePieceList);
    AddPiece({offset, m_fill});
    // The list follows the data directly: 20 bytes at offset 1000 put the list at 1020.
    const std::uint32_t listOffset = offset + m_fill;
    m_fill = 0;
    return listOffset;
  }
  // An empty last chunk also becomes a piece, so the list is never empty.
  AddPiece({m_writer.Write(m_chunk, m_fill), m_fill});
  m_fill = 0;

  // u32 count, then the pieces from the last to the first.
  const std::uint32_t bytes = 4 + codefile::kPieceBytes * m_pieces;
  std::array<unsigned char, 4 + codefile::kPieceBytes * kListOnStack> onStack;
  std::vector<unsigned char> onHeap;
  unsigned char* list = onStack.data();
  if (m_pieces > kListOnStack) {
    onHeap.resize(bytes);
    list = onHeap.data();
  }
  le::Store32(list, m_pieces);
  unsigned char* at = list + 4;
  const auto put = [&at](const codefile::CF_Piece& piece) {
    le::Store32(at, piece.offset);
    le::Store32(at + 4, piece.length);
    at += codefile::kPieceBytes;
  };
  for (auto piece = m_more.rbegin(); piece != m_more.rend(); ++piece) put(*piece);
  put(m_first);
  return m_writer.Write(list, bytes);
}

// The uncaught-exception count at construction lets the destructor tell whether it runs during
// unwinding.
CF_OLEOutStream::CF_OLEOutStream(CF_Writer& writer, codefile::StreamKey key, int mode)
    : m_writer(&writer), m_key(key), m_mode(mode), m_uncaughtAtConstruction(UncaughtNow()), m_impl(writer) {}

CF_OLEOutStream::~CF_OLEOutStream() {
  // An open stream is finished on destruction unless an exception is unwinding. A failure there is
  // only reported, since a destructor must not throw.
  if (m_state == State::Open && !Unwinding(m_uncaughtAtConstruction)) {
    try {
      Finish();
    } catch (...) {
      WarnFailedFinalWrite();
    }
  }
  // Finish clears m_writer, so only a stream that was never recorded is forgotten.
  if (m_writer != nullptr) m_writer->ForgetStream(*this);
}

void CF_OLEOutStream::Detach() noexcept {
  m_writer = nullptr;
  // A finished or failed stream keeps its state.
  if (m_state == State::Open) m_state = State::Detached;
}

void CF_OLEOutStream::RequireOpen() const {
  if (m_state != State::Open) Error(OLE_ErrorReverted);
}

void CF_OLEOutStream::SetKey(std::uint32_t nameId, std::int32_t index) { m_key = {index, nameId}; }

void CF_OLEOutStream::PutData(const void* data, std::uint32_t length) {
  // Empty writes return before the state check, so they succeed even on a closed stream.
  if (length == 0) return;
  RequireOpen();
  // A failure leaves the stream's data incomplete: it is unusable from here.
  m_state = State::Failed;
  if (m_mode == CF_Raw) {
    m_impl.PutData(data, length);
    m_state = State::Open;
    return;
  }
  if (!m_block) m_block = std::make_unique<std::array<char, codefile::kBlockBytes>>();
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // Each full block is passed on. The remainder waits for more data or for Finish.
    const std::uint32_t piece = std::min(length, codefile::kBlockBytes - m_fill);
    std::memcpy(m_block->data() + m_fill, bytes, piece);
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
  // Nothing is never made smaller.
  if (m_fill == 0) {
    m_mode = CF_Raw;
    return;
  }
  // Deflate's overhead can outweigh its gain on a short stream: try it.
  MemFile trial;
  const auto deflate =
      LZ_OutStream::New(trial, LZ_CompressionLevel::Default, LZ_WindowBits::Default, LZ_MemoryLevel::Default);
  deflate->PutData(m_block->data(), m_fill);
  deflate->Finish();
  // The mode is set once here, from a trial over all the data held: deflated only when the result
  // is strictly smaller.
  m_mode = trial.Size() < m_fill ? CF_Deflated : CF_Raw;
}

// Only streams that are not raw have a block.
void CF_OLEOutStream::WriteBlock() {
  // Finish on a stream that got no data reaches here without a block. This gives m_block->data() a
  // buffer even for zero bytes.
  if (!m_block) m_block = std::make_unique<std::array<char, codefile::kBlockBytes>>();
  if (m_mode == CF_Automatic) ChooseMode();
  if (m_mode == CF_Deflated) {
    if (!m_deflate) {
      m_deflate = LZ_OutStream::New(m_impl, LZ_CompressionLevel::Default, LZ_WindowBits::Small, LZ_MemoryLevel::Small);
    }
    m_deflate->PutData(m_block->data(), m_fill);
  } else {
    m_impl.PutData(m_block->data(), m_fill);
  }
  m_fill = 0;
}

void CF_OLEOutStream::Finish() {
  if (m_state == State::Finished) return;
  RequireOpen();
  m_state = State::Failed;
  // Non-raw streams flush what the block holds, possibly nothing.
  if (m_mode != CF_Raw) WriteBlock();
  if (m_deflate) {
    // Deflate's trailing output must reach m_impl before Close writes the last chunk.
    m_deflate->Finish();
    m_deflate.reset();
  }
  const std::uint32_t listOffset = m_impl.Close();
  m_writer->RecordStream(*this, m_key, static_cast<std::uint8_t>(m_mode), listOffset);
  // Cleared so the destructor neither finishes the stream again nor forgets a recorded stream.
  m_writer = nullptr;
  m_state = State::Finished;
}

}  // namespace kvl
