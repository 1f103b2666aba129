/*
 * Writes a code file into an OLE storage: stream bytes and piece lists go through a write cache
 * into one stream after a reserved header, while a directory keeps one entry per entered name. A
 * stream is entered by whole name or in parts, then either opened as a stream object kept in the
 * open list or written whole, with small raw streams skipping the object. Finish puts the property
 * set, finishes streams still open, appends the directory tables and goes back to write the
 * header. A failed write moves to Failed and abandons the cache, and later operations raise
 * OLE_ErrorReverted.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cf_out_directory.h"
#include "cf_out_parts.h"
#include "cf_writer.h"
#include "final_write.h"
#include "kvl/cached_out_stream.h"
#include "kvl/failure_report.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"

namespace kvl {

CF_OutStorage::~CF_OutStorage() = default;

void CF_OutStorage::WriteStream(const char* name, std::int32_t index, int mode, const void* data,
                                std::uint32_t length) {
  // Null data is accepted only with a zero length.
  if (data == nullptr && length != 0) Error(OLE_ErrorInvalidPointer);
  // The stream is created, fed and finished in one call; its object is destroyed on return.
  const std::unique_ptr<CF_OutStream> stream = CreateStream(name, index, mode);
  stream->PutData(data, length);
  stream->Finish();
}

namespace {

using codefile::StreamKey;

// The write cache over "MorvaneCodeFile": its offsets count from the end of
// the header, which is written last.
class CF_OutContainer final : public CachedOutStream {
 public:
  explicit CF_OutContainer(OLEStream& stream) : CachedOutStream(stream, codefile::kHeaderBytes) {}
  using CachedOutStream::Commit;
  using CachedOutStream::kRoomMax;
  using CachedOutStream::Room;
};

OLEStream CreateCodeStream(const OLEStorage& storage) {
  OLEStream stream(storage, codefile::kStreamName, CD_OpenCreate);
  // Skips room for the header, which Complete writes at offset 0 once the directory's place and
  // size are known.
  stream.Seek(static_cast<std::int32_t>(codefile::kHeaderBytes), SeekOrigin::Begin);
  return stream;
}

// Serves plain names, names in parts from folders, and the CF_Writer through which stream objects
// append their bytes.
class CF_OLEOutStorage final : public CF_OutStorage, public CF_PartsWriter, public CF_Writer {
  // Whole streams up to this many bytes are written with their piece list.
  static constexpr std::uint32_t kJoined = 2048;
  // Lets Put take a joined stream and its one-piece list from a single Room call.
  static_assert(kJoined + 4 + codefile::kPieceBytes <= CF_OutContainer::kRoomMax);

 public:
  CF_OLEOutStorage(const OLEStorage& storage, bool compress)
      : m_storage(storage),
        m_properties(codefile::kPropertySetName),
        m_stream(CreateCodeStream(storage)),
        m_container(m_stream),
        m_compress(compress),
        m_uncaughtAtConstruction(UncaughtNow()) {}

  ~CF_OLEOutStorage() override {
    // Finishing is skipped while an exception raised after construction unwinds; a failure here is
    // only warned about, because a destructor must not throw.
    if (m_state == State::Open && !Unwinding(m_uncaughtAtConstruction)) {
      try {
        Finish();
      } catch (...) {
        WarnFailedFinalWrite();
      }
    }
    // Every stream object still listed is removed and detached before the storage's members are
    // destroyed.
    while (CF_OLEOutStream* stream = m_open.First()) {
      m_open.Remove(*stream);
      stream->Detach();
    }
  }

  // Properties only accumulate here; Complete puts them into the storage.
  void SetProperty(std::int32_t id, const Variant& value) override { m_properties += Property(id, value); }

  std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    RequireOpen();
    return Open(Enter(name, index), index, mode);
  }

  std::unique_ptr<CF_OutStream> CreateStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf,
                                             std::int32_t index, int mode) override {
    RequireOpen();
    return Open(Enter(prefix, marker, leaf, index), index, mode);
  }

  void WriteStream(const char* name, std::int32_t index, int mode, const void* data, std::uint32_t length) override {
    RequireOpen();
    // Checked before Enter, so a refused call leaves no directory entry.
    if (data == nullptr && length != 0) Error(OLE_ErrorInvalidPointer);
    Put(Enter(name, index), index, mode, data, length);
  }

  void WriteStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf, std::int32_t index, int mode,
                   const void* data, std::uint32_t length) override {
    RequireOpen();
    if (data == nullptr && length != 0) Error(OLE_ErrorInvalidPointer);
    Put(Enter(prefix, marker, leaf, index), index, mode, data, length);
  }

  std::uint32_t EnterStream(const CF_NamePrefix& prefix, char marker, std::string_view leaf,
                            std::int32_t index) override {
    RequireOpen();
    // Only the entry is made; OpenEntered or WriteEntered later takes its number and the same
    // index.
    return Enter(prefix, marker, leaf, index);
  }

  std::unique_ptr<CF_OutStream> OpenEntered(std::uint32_t entry, std::int32_t index, int mode) override {
    RequireOpen();
    return Open(entry, index, mode);
  }

  void WriteEntered(std::uint32_t entry, std::int32_t index, int mode, const void* data,
                    std::uint32_t length) override {
    RequireOpen();
    if (data == nullptr && length != 0) Error(OLE_ErrorInvalidPointer);
    Put(entry, index, mode, data, length);
  }

  CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                             std::int32_t newIndex) override {
    RequireOpen();
    // A missing old name finds nothing rather than raising.
    if (oldName == nullptr) return nullptr;
    const std::string_view old(oldName);
    // The most recently created stream under the key, when several are.
    for (CF_OLEOutStream* stream = m_open.Last(); stream != nullptr; stream = m_open.Previous(*stream)) {
      // The key's nameId is the directory entry number.
      const std::uint32_t entry = stream->Key().nameId;
      if (m_directory.Index(entry) == oldIndex && m_directory.Name(entry) == old) {
        // The stream moves to a new entry; the old one is never recorded, so Write lists no name
        // for it.
        stream->SetKey(Enter(newName, newIndex), newIndex);
        return stream;
      }
    }
    // Only open streams can be renamed; a finished one is not found.
    return nullptr;
  }

  void Finish() override {
    if (m_state == State::Finished) return;
    RequireOpen();
    // Completing lets Write take bytes from streams being finished while RequireOpen refuses new
    // work; after a failure, a second Finish raises OLE_ErrorReverted.
    m_state = State::Completing;
    try {
      Complete();
    } catch (...) {
      Fail();
      throw;
    }
    m_state = State::Finished;
  }

  // Returns the cache offset at which the bytes begin; a zero length returns the current offset
  // without touching the cache.
  std::uint32_t Write(const void* data, std::uint32_t length) override {
    if (m_state != State::Open && m_state != State::Completing) Error(OLE_ErrorReverted);
    const std::uint32_t offset = m_container.GetOffset();
    if (length == 0) return offset;
    try {
      m_container.PutData(data, length);
    } catch (...) {
      // Offsets after a failed write are unknown: the file is unusable.
      Fail();
      throw;
    }
    return offset;
  }

  void RecordStream(CF_OLEOutStream& stream, StreamKey key, std::uint8_t mode, std::uint32_t pieceListOffset) override {
    // Of two streams under one entry, the one finished last overwrites the record.
    m_directory.Record(key.nameId, mode, pieceListOffset);
    ForgetStream(stream);
  }

  void ForgetStream(CF_OLEOutStream& stream) noexcept override { m_open.Remove(stream); }

 private:
  // Completing: streams still open are being finished; only they write.
  enum class State { Open, Completing, Finished, Failed };

  void RequireOpen() const {
    if (m_state != State::Open) Error(OLE_ErrorReverted);
  }

  // Nothing more is written: the failure was reported where it happened.
  void Fail() noexcept {
    m_state = State::Failed;
    m_container.Abandon();
  }

  void Complete() {
    m_properties += Property(codefile::kVersionProperty, Variant(std::uint16_t{1}));
    m_properties += Property(codefile::kLayoutProperty, Variant(std::uint16_t{1}));
    // The property set is put before any stream is finished, so its failure leaves the streams
    // unfinished and the storage Failed.
    m_properties.Put(m_storage);

    // Streams still open are finished now; each leaves the list. One that
    // failed before has nothing to record.
    while (CF_OLEOutStream* stream = m_open.First()) {
      // Finishing a stream records it through RecordStream, which takes it off the list; a stream
      // no longer open leaves through ForgetStream instead, so the loop ends.
      if (stream->IsOpen()) {
        stream->Finish();
      } else {
        stream->Detach();
        ForgetStream(*stream);
      }
    }

    // Taken before the tables are written, so it is the offset of the first directory record.
    const std::uint32_t directoryOffset = m_container.GetOffset();
    const std::uint32_t records = m_directory.Write(*this);
    // The cache is flushed before the seek back, so the header write does not mix with buffered
    // bytes.
    m_container.Finish();

    unsigned char header[codefile::kHeaderBytes];
    // Little-endian record count at byte 0 and directory offset at byte 4: 3 records whose tables
    // start at cache offset 500 give 3 then 500.
    le::Store32(header, records);
    le::Store32(header + 4, directoryOffset);
    m_stream.Seek(0, SeekOrigin::Begin);
    m_stream.PutData(header, sizeof header);
  }

  // A new directory entry; the stream's key names it.
  std::uint32_t Enter(const char* name, std::int32_t index) {
    if (name == nullptr) Error(OLE_ErrorInvalidPointer);
    const std::string_view bytes(name);
    // The whole name must fit the stored limit; longer ones are refused before any entry is made.
    if (bytes.size() > codefile::kMaxNameBytes) Error(OLE_ErrorInvalidName);
    return m_directory.Enter(bytes, index);
  }
  std::uint32_t Enter(const CF_NamePrefix& prefix, char marker, std::string_view leaf, std::int32_t index) {
    // The 1 counts the marker byte: a 10-byte prefix and 5-byte leaf make 16 bytes, compared with
    // kMaxNameBytes.
    if (prefix.Bytes().size() + 1 + leaf.size() > codefile::kMaxNameBytes) Error(OLE_ErrorInvalidName);
    return m_directory.Enter(prefix.Bytes(), marker, leaf, prefix.HashWith(marker, leaf), index);
  }

  // The mode a stream is written in: raw unless the file compresses.
  int Resolved(int mode) const { return m_compress && (mode == CF_Deflated || mode == CF_Automatic) ? mode : CF_Raw; }

  // A stream object for the entry, open.
  std::unique_ptr<CF_OutStream> Open(std::uint32_t entry, std::int32_t index, int mode) {
    // The mode is resolved once here; listing the stream lets Complete finish it and RenameStream
    // find it.
    auto stream = std::make_unique<CF_OLEOutStream>(*this, StreamKey{index, entry}, Resolved(mode));
    m_open.PushBack(*stream);
    return stream;
  }

  // The entry's whole stream. A raw one shorter than a piece needs no
  // stream object: its bytes, then its one-piece list, as a stream would
  // write them.
  void Put(std::uint32_t entry, std::int32_t index, int mode, const void* data, std::uint32_t length) {
    // Compressed streams, and raw ones of at least a piece, go through a stream object.
    if (Resolved(mode) != CF_Raw || length >= codefile::kChunkBytes) {
      const std::unique_ptr<CF_OutStream> stream = Open(entry, index, mode);
      stream->PutData(data, length);
      stream->Finish();
      return;
    }
    // The list is a count word followed by one piece: the stream's offset and length.
    constexpr std::uint32_t kList = 4 + codefile::kPieceBytes;
    const std::uint32_t offset = m_container.GetOffset();
    const auto putList = [&](unsigned char* list) {
      le::Store32(list, 1);
      le::Store32(list + 4, offset);
      le::Store32(list + 8, length);
    };
    if (length <= kJoined) {
      // The stream and its list go straight into the write cache.
      unsigned char* at;
      try {
        // A failed reservation leaves the cache in an unknown state, so the file is abandoned.
        at = reinterpret_cast<unsigned char*>(m_container.Room(length + kList));
      } catch (...) {
        Fail();
        throw;
      }
      // A zero-length stream copies nothing, as its data may be null.
      if (length != 0) std::memcpy(at, data, length);
      putList(at + length);
      m_container.Commit(length + kList);
    } else {
      // Each Write fails the storage on its own error.
      Write(data, length);
      unsigned char list[kList];
      putList(list);
      Write(list, kList);
    }
    // The list directly follows the bytes: offset 4000 and length 300 put it at 4300.
    m_directory.Record(entry, CF_Raw, offset + length);
  }

  OLEStorage m_storage;
  PropertySet m_properties;
  OLEStream m_stream;
  CF_OutContainer m_container;
  CF_OutDirectory m_directory;
  // Open streams in the order they were created.
  IntrusiveList<CF_OLEOutStream> m_open;
  // When false, Resolved makes every stream raw.
  bool m_compress;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
};

}  // namespace

// The returned storage owns its OLE stream and writes the file on Finish or on destruction.
std::unique_ptr<CF_OutStorage> CreateCodeFile(const OLEStorage& storage, bool compress) {
  return std::make_unique<CF_OLEOutStorage>(storage, compress);
}

}  // namespace kvl
