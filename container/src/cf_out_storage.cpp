#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cf_writer.h"
#include "final_write.h"
#include "kvl/cached_out_stream.h"
#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"

namespace kvl {

CF_OutStorage::~CF_OutStorage() = default;

namespace {

using codefile::NameKey;
using codefile::StreamKey;

// The write cache over "MorvaneCodeFile": its offsets count from the end of
// the header, which is written last.
class CF_OutContainer final : public CachedOutStream {
 public:
  explicit CF_OutContainer(OLEStream& stream) : CachedOutStream(stream, codefile::kHeaderBytes) {}
};

OLEStream CreateCodeStream(const OLEStorage& storage) {
  OLEStream stream(storage, codefile::kStreamName, CD_OpenCreate);
  stream.Seek(static_cast<std::int32_t>(codefile::kHeaderBytes), SeekOrigin::Begin);
  return stream;
}

class CF_OLEOutStorage final : public CF_OutStorage, public CF_Writer {
 public:
  CF_OLEOutStorage(const OLEStorage& storage, bool compress)
      : m_storage(storage),
        m_properties(codefile::kPropertySetName),
        m_stream(CreateCodeStream(storage)),
        m_container(m_stream),
        m_compress(compress),
        m_uncaughtAtConstruction(UncaughtNow()) {}

  ~CF_OLEOutStorage() override {
    if (m_state == State::Open && !Unwinding(m_uncaughtAtConstruction)) {
      try {
        Finish();
      } catch (...) {
        WarnFailedFinalWrite();
      }
    }
    for (const auto& [serial, stream] : m_open) stream->Detach();
  }

  void SetProperty(std::int32_t id, const Variant& value) override { m_properties += Property(id, value); }

  std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    RequireOpen();
    const std::uint32_t id = NameId(name);
    if (!m_compress || (mode != CF_Deflated && mode != CF_Automatic)) mode = CF_Raw;
    auto stream = std::make_unique<CF_OLEOutStream>(*this, StreamKey{index, id}, mode, m_nextSerial++);
    m_open.emplace(stream->Serial(), stream.get());
    return stream;
  }

  CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                             std::int32_t newIndex) override {
    RequireOpen();
    if (oldName == nullptr) return nullptr;
    const auto oldId = m_names.find(NameKey(oldName));
    if (oldId == m_names.end()) return nullptr;
    // The most recently created stream under the key, when several are.
    const auto open = std::find_if(m_open.rbegin(), m_open.rend(), [&](const auto& entry) {
      return entry.second->Key() == StreamKey{oldIndex, oldId->second};
    });
    if (open == m_open.rend()) return nullptr;
    open->second->SetKey(NameId(newName), newIndex);
    return open->second;
  }

  void Finish() override {
    if (m_state == State::Finished) return;
    RequireOpen();
    m_state = State::Completing;
    try {
      Complete();
    } catch (...) {
      Fail();
      throw;
    }
    m_state = State::Finished;
  }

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

  void RecordStream(CF_OLEOutStream& stream, StreamKey key, std::uint8_t mode,
                    std::uint32_t pieceListOffset) override {
    // A second stream under a key replaces the first: the last finished
    // wins.
    m_table.insert_or_assign(key, Entry{mode, pieceListOffset});
    m_used[key.nameId] = true;
    ForgetStream(stream);
  }

  void ForgetStream(CF_OLEOutStream& stream) noexcept override { m_open.erase(stream.Serial()); }

 private:
  // Completing: streams still open are being finished; only they write.
  enum class State { Open, Completing, Finished, Failed };

  struct Entry {
    std::uint8_t mode;
    std::uint32_t pieceListOffset;
  };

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
    m_properties.Put(m_storage);

    // Streams still open are finished now; each leaves the list. One that
    // failed before has nothing to record.
    while (!m_open.empty()) {
      CF_OLEOutStream& stream = *m_open.begin()->second;
      if (stream.IsOpen()) {
        stream.Finish();
      } else {
        stream.Detach();
        ForgetStream(stream);
      }
    }

    const std::uint32_t directoryOffset = m_container.GetOffset();
    MemFile tail;
    for (const auto& [key, entry] : m_table) {
      le::Put32(tail, key.nameId);
      le::Put32(tail, static_cast<std::uint32_t>(key.index));
      le::Put8(tail, entry.mode);
      le::Put32(tail, entry.pieceListOffset);
    }
    le::Put32(tail, static_cast<std::uint32_t>(std::count(m_used.begin(), m_used.end(), true)));
    for (const auto& [name, id] : m_names) {
      if (!m_used[id]) continue;
      le::Put16(tail, static_cast<std::uint16_t>(name.bytes.size()));
      tail.PutData(name.bytes.data(), static_cast<std::uint32_t>(name.bytes.size()));
      le::Put32(tail, id);
    }
    Write(tail.Data(), tail.Size());
    m_container.Finish();

    MemFile header;
    le::Put32(header, static_cast<std::uint32_t>(m_table.size()));
    le::Put32(header, directoryOffset);
    m_stream.Seek(0, SeekOrigin::Begin);
    m_stream.PutData(header.Data(), header.Size());
  }

  std::uint32_t NameId(const char* name) {
    if (name == nullptr) Error(OLE_ErrorInvalidPointer);
    std::string bytes(name);
    if (bytes.size() > codefile::kMaxNameBytes) Error(OLE_ErrorInvalidName);
    const auto [where, added] = m_names.try_emplace(NameKey(std::move(bytes)), static_cast<std::uint32_t>(m_names.size()));
    if (added) m_used.push_back(false);
    return where->second;
  }

  OLEStorage m_storage;
  PropertySet m_properties;
  OLEStream m_stream;
  CF_OutContainer m_container;
  std::map<StreamKey, Entry> m_table;
  std::map<NameKey, std::uint32_t> m_names;
  std::vector<bool> m_used;  // by name id
  // Open streams in the order they were created.
  std::map<std::uint64_t, CF_OLEOutStream*> m_open;
  std::uint64_t m_nextSerial = 0;
  bool m_compress;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
};

}  // namespace

std::unique_ptr<CF_OutStorage> CreateCodeFile(const OLEStorage& storage, bool compress) {
  return std::make_unique<CF_OLEOutStorage>(storage, compress);
}

}  // namespace kvl
