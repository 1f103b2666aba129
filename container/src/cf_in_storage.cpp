#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "cf_ordered_directory.h"
#include "cf_read_cache.h"
#include "cf_reader.h"
#include "intrusive_list.h"
#include "kvl/failure_report.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"
#include "short_copy.h"

namespace kvl {

CF_InStorage::~CF_InStorage() = default;

namespace {

// Reads `stream` into the buffer when it holds at most `capacity` bytes.
std::uint32_t ReadAtMost(InStream& stream, void* buffer, std::uint32_t capacity) {
  const std::uint32_t got = stream.GetData(buffer, capacity);
  if (got < capacity) return got;
  unsigned char more;
  return stream.GetData(&more, 1) == 0 ? got : CF_InStorage::kLongStream;
}

}  // namespace

std::uint32_t CF_InStorage::ReadWhole(const char* name, std::int32_t index, void* buffer, std::uint32_t capacity) {
  const std::unique_ptr<CF_InStream> stream = OpenStream(name, index);
  if (!stream) return kNoStream;
  return ReadAtMost(*stream, buffer, capacity);
}

std::uint32_t CF_InStorage::ReadWholeSized(std::string_view name, std::int32_t index, void* buffer,
                                           std::uint32_t capacity) {
  return ReadWhole(name.data(), index, buffer, capacity);
}

bool CF_InStorage::MayHoldNameEnding(std::string_view /*suffix*/) { return true; }
CF_EnumerableInStorage::~CF_EnumerableInStorage() = default;
CF_EnumerableInStorage::IdentifierReceiver::~IdentifierReceiver() = default;

namespace {

std::uint16_t Low16(const Variant* value) {
  return value != nullptr ? static_cast<std::uint16_t>(value->ExpandedInteger()) : 0;
}

class CF_OLEInStorage final : public CF_EnumerableInStorage, public CF_Reader {
 public:
  explicit CF_OLEInStorage(const OLEStorage& storage)
      : m_properties(codefile::kPropertySetName),
        m_stream(storage, codefile::kStreamName, CD_OpenRead),
        m_size(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(m_stream.GetSize(), std::numeric_limits<std::uint32_t>::max()))) {
    m_properties.Get(storage);
    const auto find = [&](std::int32_t id) {
      const Property* property = m_properties.Find(id);
      return property != nullptr ? &property->Value() : nullptr;
    };
    const std::uint16_t version = Low16(find(codefile::kVersionProperty));
    const std::uint16_t layout = Low16(find(codefile::kLayoutProperty));
    if (version > 1 || (version == 1 && layout > 1)) Error(CF_ErrorVersion);

    unsigned char header[codefile::kHeaderBytes];
    ReadStream(header, sizeof header, 0);
    const std::uint32_t records = le::Load32(header);
    m_directoryOffset = le::Load32(header + 4);
    if (m_directoryOffset < codefile::kHeaderBytes || m_directoryOffset > m_size) Error(CF_ErrorShortRead);
    m_cache.emplace(m_stream, m_directoryOffset);
    const CF_StreamReader read = [this](void* buffer, std::uint32_t length, std::uint32_t offset) {
      ReadStream(buffer, length, offset);
    };
    const CF_TablesPlace place{records, m_directoryOffset, m_size};
    m_directory = layout == 0 ? ReadOldDirectory(read, place) : ReadDirectory(read, place);
    m_ordered = dynamic_cast<CF_OrderedDirectory*>(m_directory.get());
  }

  ~CF_OLEInStorage() override {
    while (CF_OLEInStream* stream = m_open.First()) {
      m_open.Remove(*stream);
      stream->Detach();
    }
  }

  Variant GetProperty(std::int32_t id) override {
    const Property* property = m_properties.Find(id);
    return property != nullptr ? property->Value() : Variant();
  }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    if (name == nullptr) return nullptr;
    CF_StreamEntry entry;
    if (!Find(name, index, entry)) return nullptr;
    auto stream = std::make_unique<CF_OLEInStream>(*this, entry);
    m_open.PushBack(*stream);
    return stream;
  }

  // A raw stream of one piece is copied straight from the body; any other
  // is read through a stream object on the stack for the call.
  std::uint32_t ReadWhole(const char* name, std::int32_t index, void* buffer, std::uint32_t capacity) override {
    if (name == nullptr) return kNoStream;
    return ReadWholeSized(name, index, buffer, capacity);
  }

  std::uint32_t ReadWholeSized(std::string_view name, std::int32_t index, void* buffer,
                               std::uint32_t capacity) override {
    CF_StreamEntry entry;
    if (!Find(name, index, entry)) return kNoStream;
    if (entry.mode == CF_Raw) {
      const std::uint32_t size = ReadOnePiece(entry.pieceListOffset, buffer, capacity);
      if (size != kManyPieces) return size;
    }
    return ReadThroughStream(entry, buffer, capacity);
  }

  bool MayHoldNameEnding(std::string_view suffix) override { return m_directory->MayHoldNameEnding(suffix); }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    std::string name;
    return m_directory->Enumerate([&](std::string_view stored, std::int32_t index) {
      name.assign(stored);
      return receiver.Receive(name.c_str(), index);
    });
  }

  void Read(void* buffer, std::uint32_t length, std::uint32_t offset) override {
    if (offset == kCurrent) offset = m_position;
    if (std::uint64_t{offset} + length > m_directoryOffset || !m_cache->Read(buffer, length, offset)) {
      Error(CF_ErrorShortRead);
    }
    m_position = offset + length;
  }

  std::uint32_t BodyEnd() const override { return m_directoryOffset; }

  const unsigned char* View(std::uint32_t offset, std::uint32_t length) override {
    if (std::uint64_t{offset} + length > m_directoryOffset) return nullptr;
    return m_cache->View(offset, length);
  }

  void ReleaseStream(CF_OLEInStream& stream) noexcept override { m_open.Remove(stream); }

 private:
  // The directory's entry of (name, index); the directory of this library's
  // files is asked in line.
  bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) {
    return m_ordered != nullptr ? m_ordered->Lookup(name, index, entry) : m_directory->Find(name, index, entry);
  }

  // Reads from the whole stream, the header and tables included.
  void ReadStream(void* buffer, std::uint32_t length, std::uint32_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    if (std::uint64_t{offset} + length > m_size ||
        m_stream.Seek(static_cast<std::int32_t>(offset), SeekOrigin::Begin) != offset) {
      Error(CF_ErrorShortRead);
    }
    while (length > 0) {
      const std::uint32_t got = m_stream.GetData(out, length);
      if (got == 0) Error(CF_ErrorShortRead);
      out += got;
      length -= got;
    }
  }

  // ReadWhole of a stream ReadOnePiece leaves to a stream object, apart
  // from the common case so that it keeps its own frame.
  [[gnu::noinline]] std::uint32_t ReadThroughStream(const CF_StreamEntry& entry, void* buffer, std::uint32_t capacity) {
    CF_OLEInStream stream(*this, entry);
    m_open.PushBack(stream);
    return ReadAtMost(stream, buffer, capacity);
  }

  // What ReadOnePiece gives for a stream it leaves to a stream object.
  static constexpr std::uint32_t kManyPieces = 0xFFFFFFFD;

  // ReadWhole of a raw stream whose piece list holds one piece, with the
  // checks a stream object makes of its list; kManyPieces for any other
  // list, or one that does not lie in one window of the body.
  std::uint32_t ReadOnePiece(std::uint32_t pieceListOffset, void* buffer, std::uint32_t capacity) {
    constexpr std::uint32_t kListBytes = 4 + codefile::kPieceBytes;
    const std::uint32_t end = m_directoryOffset;
    if (pieceListOffset < codefile::kHeaderBytes || std::uint64_t{pieceListOffset} + 4 > end) {
      Error(CF_ErrorShortRead);
    }
    if (end - pieceListOffset < kListBytes) return kManyPieces;
    const unsigned char* const list = m_cache->View(pieceListOffset, kListBytes);
    if (list == nullptr || le::Load32(list) != 1) return kManyPieces;
    const std::uint32_t offset = le::Load32(list + 4);
    const std::uint32_t length = le::Load32(list + 8);
    // Most pieces lie just before their list, in the list's window: past
    // the header and apart from the list by where they lie.
    if (length <= pieceListOffset - codefile::kHeaderBytes && offset + length == pieceListOffset &&
        length <= capacity && length <= m_cache->HeldBefore(pieceListOffset)) {
      CopyShort(buffer, list - length, length);
      return length;
    }
    if (offset < codefile::kHeaderBytes || std::uint64_t{offset} + length > end) Error(CF_ErrorShortRead);
    // The piece and the list lie apart: no byte of the file is two things.
    if (length > 0 && offset < std::uint64_t{pieceListOffset} + kListBytes &&
        pieceListOffset < std::uint64_t{offset} + length) {
      Error(CF_ErrorShortRead);
    }
    if (length > capacity) return kLongStream;
    if (length == 0) return 0;
    if (const unsigned char* const data = m_cache->View(offset, length)) {
      CopyShort(buffer, data, length);
    } else if (!m_cache->Read(buffer, length, offset)) {
      Error(CF_ErrorShortRead);
    }
    return length;
  }

  PropertySet m_properties;
  OLEStream m_stream;
  const std::uint32_t m_size;
  std::uint32_t m_directoryOffset = 0;
  std::uint32_t m_position = 0;
  std::optional<CF_ReadCache> m_cache;
  std::unique_ptr<CF_InDirectory> m_directory;
  // The directory where it is of that form, else null.
  CF_OrderedDirectory* m_ordered = nullptr;
  IntrusiveList<CF_OLEInStream> m_open;
};

}  // namespace

std::unique_ptr<CF_InStorage> OpenCodeFile(const OLEStorage& storage) {
  return std::make_unique<CF_OLEInStorage>(storage);
}

std::unique_ptr<CF_EnumerableInStorage> OpenEnumerableCodeFile(const OLEStorage& storage) {
  return std::make_unique<CF_OLEInStorage>(storage);
}

}  // namespace kvl
