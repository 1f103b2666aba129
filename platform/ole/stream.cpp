/*
 * Implements IStream handles on one stream element. Each handle keeps its own position_: reads and
 * writes go through the Document at that position, and then the position advances by the bytes
 * moved. Like storage handles, a stream handle holds openHandles on its element for its whole
 * lifetime. Clone makes another handle on the same element, starting at the same position but
 * moving independently afterwards.
 */
#include "stream.h"

#include <limits>
#include <vector>

#include "errors.h"
#include "storage.h"
#include "task_memory.h"

namespace xtplatform::ole {
namespace {

// CopyTo moves data through a buffer of this size.
constexpr ULONG kCopyBlock = 64 * 1024;

}  // namespace

StreamObject::StreamObject(std::shared_ptr<Document> document, std::shared_ptr<Element> element,
                           ComPtr<StorageObject> parent, DWORD mode, Access access, std::uint64_t position)
    : document_(std::move(document)),
      element_(std::move(element)),
      parent_(std::move(parent)),
      mode_(mode),
      access_(access),
      position_(position) {
  ++element_->openHandles;
}

StreamObject::~StreamObject() { --element_->openHandles; }

HRESULT StreamObject::Read(void* buffer, ULONG count, ULONG* read) {
  return Guarded([&] {
    // Counts are zeroed first, so every failure reports nothing moved.
    if (read) *read = 0;
    if (!access_.read) return STG_E_ACCESSDENIED;
    // A null buffer is allowed only when the count is zero.
    if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
    std::size_t got = 0;
    const HRESULT result =
        document_->Read(*element_, position_, std::span(static_cast<std::byte*>(buffer), count), got);
    if (FAILED(result)) return result;
    // The position advances by what the document actually returned, which is less than count near
    // the end of the data.
    position_ += got;
    if (read) *read = static_cast<ULONG>(got);
    return S_OK;
  });
}

HRESULT StreamObject::Write(const void* buffer, ULONG count, ULONG* written) {
  return Guarded([&] {
    if (written) *written = 0;
    if (!access_.write) return STG_E_ACCESSDENIED;
    if (!buffer && count > 0) return STG_E_INVALIDPOINTER;
    const HRESULT result =
        document_->Write(*element_, position_, std::span(static_cast<const std::byte*>(buffer), count));
    if (FAILED(result)) return result;
    // Document::Write reports no partial count, so on success the whole count is taken as written.
    position_ += count;
    if (written) *written = count;
    return S_OK;
  });
}

HRESULT StreamObject::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  // Seek is not wrapped in Guarded and never touches the document; a position past the end of the
  // data is accepted here.
  std::uint64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = position_; break;
    case STREAM_SEEK_END: base = element_->data.size; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // From the start the offset is unsigned; from elsewhere it may go back.
  std::uint64_t target = 0;
  if (origin == STREAM_SEEK_SET) {
    target = static_cast<std::uint64_t>(move.QuadPart);
  } else if (move.QuadPart < 0) {
    // Negating in unsigned arithmetic gives the magnitude even for the most negative offset, where
    // signed negation would overflow. For example, at position 10, a move of -4 from
    // STREAM_SEEK_CUR gives back = 4 and a target of 6. A move of -11 gives back = 11 > 10 and
    // fails, leaving the position unchanged.
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(move.QuadPart);
    if (back > base) return STG_E_INVALIDFUNCTION;
    target = base - back;
  } else {
    const auto forward = static_cast<std::uint64_t>(move.QuadPart);
    // Rejects any target that would wrap past 2^64 - 1.
    if (forward > std::numeric_limits<std::uint64_t>::max() - base) return STG_E_INVALIDFUNCTION;
    target = base + forward;
  }
  position_ = target;
  if (newPosition) newPosition->QuadPart = target;
  return S_OK;
}

HRESULT StreamObject::SetSize(ULARGE_INTEGER size) {
  return Guarded([&] {
    if (!access_.write) return STG_E_ACCESSDENIED;
    // Resizing leaves this handle's position as it was, even when the position now lies beyond the
    // new end.
    return document_->Resize(*element_, size.QuadPart);
  });
}

HRESULT StreamObject::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  return Guarded([&] {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    if (!access_.read) return STG_E_ACCESSDENIED;
    std::vector<std::byte> buffer(kCopyBlock);
    std::uint64_t left = count.QuadPart;
    while (left > 0) {
      // Blocks are at most kCopyBlock bytes. For example, a count of 100000 runs as 65536 bytes
      // and then 34464.
      const auto block = static_cast<ULONG>(std::min<std::uint64_t>(left, kCopyBlock));
      ULONG got = 0;
      // Uses this handle's own Read, so the position advances and the read-access check repeats
      // for each block.
      HRESULT result = Read(buffer.data(), block, &got);
      if (FAILED(result)) return result;
      if (read) read->QuadPart += got;
      ULONG put = 0;
      result = target->Write(buffer.data(), got, &put);
      // Bytes written are counted before the failure check, so a partial write still shows in the
      // total.
      if (written) written->QuadPart += put;
      if (FAILED(result)) return result;
      // A short read means the stream ended, and a short write means the target took no more;
      // either one stops the copy with S_OK.
      if (got < block || put < got) break;
      left -= got;
    }
    return S_OK;
  });
}

HRESULT StreamObject::Clone(IStream** clone) {
  return Guarded([&] {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = MakeObject<StreamObject>(document_, element_, parent_, mode_, access_, position_).Detach();
    return S_OK;
  });
}

HRESULT StreamObject::Stat(STATSTG* stat, DWORD statFlag) {
  return Guarded([&] {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (statFlag != STATFLAG_DEFAULT && statFlag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    *stat = STATSTG{};
    if (statFlag == STATFLAG_DEFAULT) {
      stat->pwcsName = TaskStringCopy(element_->name);
      if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = element_->data.size;
    stat->grfMode = mode_;
    stat->grfStateBits = element_->stateBits;
    return S_OK;
  });
}

}  // namespace xtplatform::ole
