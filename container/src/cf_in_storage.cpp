#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "byte_order.h"
#include "cf_reader.h"
#include "kvl/failure_report.h"
#include "kvl/in_pager.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"

namespace kvl {

CF_InStorage::~CF_InStorage() = default;
CF_EnumerableInStorage::~CF_EnumerableInStorage() = default;
CF_EnumerableInStorage::IdentifierReceiver::~IdentifierReceiver() = default;

namespace {

using codefile::NameKey;
using codefile::StreamKey;

// Names are read in parts of this size.
constexpr std::uint32_t kNamePart = 256;

std::uint16_t Low16(const Variant* value) { return value != nullptr ? static_cast<std::uint16_t>(value->ExpandedInteger()) : 0; }

class CF_OLEInStorage final : public CF_EnumerableInStorage, public CF_Reader {
 public:
  explicit CF_OLEInStorage(const OLEStorage& storage) : m_properties(codefile::kPropertySetName) {
    auto stream = std::make_unique<OLEStream>(storage, codefile::kStreamName, CD_OpenRead);
    m_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream->GetSize(), std::numeric_limits<std::uint32_t>::max()));
    m_pager = std::make_unique<InPager>(std::unique_ptr<InFile>(std::move(stream)));
    m_properties.Get(storage);

    const auto find = [&](std::int32_t id) {
      const Property* property = m_properties.Find(id);
      return property != nullptr ? &property->Value() : nullptr;
    };
    const std::uint16_t version = Low16(find(codefile::kVersionProperty));
    const std::uint16_t layout = Low16(find(codefile::kLayoutProperty));
    if (version > 1 || (version == 1 && layout > 1)) Error(CF_ErrorVersion);
    const bool oldLayout = layout == 0;

    unsigned char header[codefile::kHeaderBytes];
    Read(header, sizeof header, 0);
    const std::uint32_t records = le::Load32(header);
    m_directoryOffset = le::Load32(header + 4);
    if (m_directoryOffset < codefile::kHeaderBytes || m_directoryOffset > m_size) Error(CF_ErrorShortRead);
    const std::uint32_t minRecord = oldLayout ? codefile::kMinOldRecordBytes : codefile::kRecordBytes;
    if (records > (m_size - m_directoryOffset) / minRecord) Error(CF_ErrorShortRead);
    m_pager->Seek(static_cast<std::int32_t>(m_directoryOffset), SeekOrigin::Begin);
    for (std::uint32_t i = 0; i < records; ++i) ReadRecord(oldLayout);
    if (!oldLayout) ReadNames();
  }

  ~CF_OLEInStorage() override {
    for (CF_OLEInStream* stream : m_open) stream->Detach();
  }

  Variant GetProperty(std::int32_t id) override {
    const Property* property = m_properties.Find(id);
    return property != nullptr ? property->Value() : Variant();
  }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    if (name == nullptr) return nullptr;
    const auto id = m_ids.find(NameKey(name));
    if (id == m_ids.end()) return nullptr;
    const auto entry = m_directory.find(StreamKey{index, id->second});
    if (entry == m_directory.end()) return nullptr;
    auto stream = std::make_unique<CF_OLEInStream>(*this, entry->second);
    m_open.insert(stream.get());
    return stream;
  }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    for (const auto& [key, entry] : m_directory) {
      // A record whose name id the table does not name cannot be opened.
      const auto name = m_names.find(key.nameId);
      if (name == m_names.end()) continue;
      if (!receiver.Receive(name->second.c_str(), key.index)) return false;
    }
    return true;
  }

  void Read(void* buffer, std::uint32_t length, std::uint32_t offset) override {
    if (offset != kCurrent) m_pager->Seek(static_cast<std::int32_t>(offset), SeekOrigin::Begin);
    if (length > 0 && m_pager->GetData(buffer, length) != length) Error(CF_ErrorShortRead);
  }

  std::uint32_t BodyEnd() const override { return m_directoryOffset; }

  void ReleaseStream(CF_OLEInStream& stream) noexcept override { m_open.erase(&stream); }

 private:
  void ReadRecord(bool oldLayout) {
    std::uint32_t nameId = 0;
    unsigned char field[4];
    if (oldLayout) {
      unsigned char length = 0;
      Read(&length, 1, kCurrent);
      std::string name(length, '\0');
      Read(name.data(), length, kCurrent);
      nameId = EnterName(std::move(name));
    } else {
      Read(field, 4, kCurrent);
      nameId = le::Load32(field);
    }
    Read(field, 4, kCurrent);
    const auto index = static_cast<std::int32_t>(le::Load32(field));
    CF_DirectoryEntry entry;
    Read(&entry.mode, 1, kCurrent);
    Read(field, 4, kCurrent);
    entry.pieceListOffset = le::Load32(field);
    if (!m_directory.try_emplace(StreamKey{index, nameId}, entry).second) Error(CF_ErrorShortRead);
  }

  // Old layout: names get ids in order of first appearance.
  std::uint32_t EnterName(std::string name) {
    const auto [where, added] = m_ids.try_emplace(NameKey(name), static_cast<std::uint32_t>(m_ids.size()));
    if (added) m_names.emplace(where->second, std::move(name));
    return where->second;
  }

  // The table ends at its count or where the stream ends, whichever comes
  // first.
  void ReadNames() {
    std::uint32_t count = 0;
    if (!le::Get32(*m_pager, count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint16_t length = 0;
      if (!le::Get16(*m_pager, length)) return;
      std::string name;
      for (std::uint32_t left = length; left > 0;) {
        const std::uint32_t part = std::min(left, kNamePart);
        char bytes[kNamePart];
        if (m_pager->GetData(bytes, part) != part) return;
        name.append(bytes, part);
        left -= part;
      }
      std::uint32_t id = 0;
      if (!le::Get32(*m_pager, id)) return;
      if (m_ids.try_emplace(NameKey(name), id).second) m_names.try_emplace(id, std::move(name));
    }
  }

  PropertySet m_properties;
  std::unique_ptr<InPager> m_pager;
  std::uint32_t m_size = 0;
  std::uint32_t m_directoryOffset = 0;
  std::map<NameKey, std::uint32_t> m_ids;
  std::map<std::uint32_t, std::string> m_names;
  std::map<StreamKey, CF_DirectoryEntry> m_directory;
  std::unordered_set<CF_OLEInStream*> m_open;
};

}  // namespace

std::unique_ptr<CF_InStorage> OpenCodeFile(const OLEStorage& storage) {
  return std::make_unique<CF_OLEInStorage>(storage);
}

std::unique_ptr<CF_EnumerableInStorage> OpenEnumerableCodeFile(const OLEStorage& storage) {
  return std::make_unique<CF_OLEInStorage>(storage);
}

}  // namespace kvl
