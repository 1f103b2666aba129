/*
 * Wraps one stream inside a structured-storage file. The constructor opens or creates it under an
 * OLEStorage's handler, and every later call reaches the IStream through Interface(). A copy
 * clones the stream's interface instead of reopening it by name. A move hands the handler over and
 * leaves the source empty, so any later use of the source aborts with STG_E_REVERTED. Failures are
 * reported through Check or Abort along with the stream's name.
 */
#include "kvl/ole_stream.h"

#include <utility>

#include "ole_handler.h"

namespace kvl {

namespace {

std::shared_ptr<OLEHandler<IStream>> OpenStreamOf(const std::shared_ptr<OLEHandler<IStorage>>& handler,
                                                  const OLECHAR* name, CD_OpenMode mode) {
  // An empty storage handler aborts here, the same way Interface() does for an empty stream.
  if (!handler) OLEObject::Abort(STG_E_REVERTED, name);
  IStream* opened = nullptr;
  // Streams inside a storage are opened exclusive, so the share flag is added to whatever mode the
  // caller gave.
  const DWORD shared = mode | STGM_SHARE_EXCLUSIVE;
  // The STGM_CREATE bit picks between creating the stream and opening an existing one; the other
  // mode bits pass through unchanged.
  Check((mode & STGM_CREATE) != 0 ? handler->Get()->CreateStream(name, shared, 0, 0, &opened)
                                  : handler->Get()->OpenStream(name, nullptr, shared, 0, &opened),
        name);
  // The new handler gets the storage's handler as its parent.
  return MakeHandler(opened, handler);
}

std::u16string NameOf(IStream* stream, const OLECHAR* itemName) {
  STATSTG stat{};
  // The name is asked of the opened stream rather than copied from the caller's text, so m_name is
  // what the storage reports.
  Check(stream->Stat(&stat, STATFLAG_DEFAULT), itemName);
  return TakeTaskName(stat.pwcsName);
}

std::shared_ptr<OLEHandler<IStream>> CloneOf(const std::shared_ptr<OLEHandler<IStream>>& source,
                                             const std::u16string& name) {
  // Copying an emptied stream gives another empty one instead of failing; the abort comes only
  // when the copy is used.
  if (!source) return nullptr;
  IStream* clone = nullptr;
  // Clone gives a second interface on the same stream data, and the clone keeps the source's
  // parent handler.
  Check(source->Get()->Clone(&clone), name.c_str());
  return MakeHandler(clone, source->Parent());
}

}  // namespace

OLEStream::OLEStream(const OLEStorage& parent, const OLECHAR* name, CD_OpenMode mode)
    : m_handler(OpenStreamOf(parent.m_handler, name, mode)), m_name(NameOf(m_handler->Get(), name)) {}

OLEStream::OLEStream(const OLEStream& other)
    : OLEObject(other),
      m_handler(CloneOf(other.m_handler, other.m_name)), m_name(other.m_name) {}

OLEStream::OLEStream(OLEStream&& other) noexcept
    : OLEObject(other),
      m_handler(std::move(other.m_handler)), m_name(std::move(other.m_name)) {}

OLEStream& OLEStream::operator=(const OLEStream& other) {
  // The self-check keeps a stream from replacing its own handler with a clone of itself.
  if (this != &other) {
    m_handler = CloneOf(other.m_handler, other.m_name);
    m_name = other.m_name;
  }
  return *this;
}

OLEStream& OLEStream::operator=(OLEStream&& other) noexcept {
  m_handler = std::move(other.m_handler);
  m_name = std::move(other.m_name);
  return *this;
}

OLEStream::~OLEStream() = default;

IStream* OLEStream::Interface() const {
  // Every stream operation comes through here, so an emptied stream fails with STG_E_REVERTED
  // instead of dereferencing null.
  if (!m_handler) Abort(STG_E_REVERTED, m_name.c_str());
  return m_handler->Get();
}

std::uint32_t OLEStream::GetData(void* buffer, std::uint32_t length) {
  // A zero-length read into no buffer returns 0 without touching the stream; otherwise the count
  // actually read is returned, which may be less than length.
  if (buffer == nullptr && length == 0) return 0;
  ULONG read = 0;
  Check(Interface()->Read(buffer, length, &read), m_name.c_str());
  return read;
}

void OLEStream::PutData(const void* data, std::uint32_t length) {
  ULONG written = 0;
  Check(Interface()->Write(data, length, &written), m_name.c_str());
  // A write that succeeds but stores fewer bytes than given still fails, as STG_E_CANTSAVE.
  if (written < length) Abort(STG_E_CANTSAVE, m_name.c_str());
}

std::uint32_t OLEStream::Seek(std::int32_t offset, SeekOrigin origin) {
  DWORD from = STREAM_SEEK_SET;
  // For Current and End the signed offset moves either way; for Begin it is taken as unsigned, so
  // -1 from Begin seeks to 4294967295 while -1 from End lands one byte before the end.
  LARGE_INTEGER move{offset};
  switch (origin) {
    case SeekOrigin::Begin: move.QuadPart = static_cast<std::uint32_t>(offset); break;
    case SeekOrigin::Current: from = STREAM_SEEK_CUR; break;
    case SeekOrigin::End: from = STREAM_SEEK_END; break;
  }
  ULARGE_INTEGER position{};
  Check(Interface()->Seek(move, from, &position), m_name.c_str());
  // The new position is cut to 32 bits.
  return static_cast<std::uint32_t>(position.QuadPart);
}

std::uint32_t OLEStream::CopyData(OLEStream& target, std::uint32_t length) {
  ULARGE_INTEGER read{};
  ULARGE_INTEGER written{};
  // Copies from this stream's position into the target's, advancing both; the result is the byte
  // count read, cut to 32 bits.
  Check(Interface()->CopyTo(target.Interface(), ULARGE_INTEGER{length}, &read, &written), m_name.c_str());
  return static_cast<std::uint32_t>(read.QuadPart);
}

void OLEStream::Resize(std::uint32_t size) { Check(Interface()->SetSize(ULARGE_INTEGER{size}), m_name.c_str()); }

const std::u16string& OLEStream::Name() const { return m_name; }

std::uint64_t OLEStream::GetSize() const {
  STATSTG stat{};
  // STATFLAG_NONAME skips the name, since only the size is needed.
  Check(Interface()->Stat(&stat, STATFLAG_NONAME), m_name.c_str());
  return stat.cbSize.QuadPart;
}

}  // namespace kvl
