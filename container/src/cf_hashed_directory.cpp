// The directory of any code file: every (name, index) indexed by a hash.
#include <algorithm>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "cf_name_table.h"
#include "flat_index.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// A directory record, with where its name lies.
struct Record {
  std::uint32_t nameAt;  // in the name bytes; kNone: its id names nothing
  std::uint32_t id;
  std::int32_t index;
  CF_StreamEntry entry;
};

// The place of each id's name: a plain array when ids are few, an index
// otherwise. An id named twice is damage.
class PlaceOfId {
 public:
  using Named = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // id, place

  PlaceOfId(const Named& named, std::uint32_t maxId) : m_named(named) {
    // Dense ids are looked up in a plain array.
    if (maxId < DenseIdLimit(static_cast<std::uint32_t>(named.size()))) {
      m_dense.assign(std::size_t{maxId} + 1, kNone);
      for (const auto& [id, place] : named) {
        if (m_dense[id] != kNone) Error(CF_ErrorShortRead);
        m_dense[id] = place;
      }
      return;
    }
    for (std::uint32_t i = 0; i < named.size(); ++i) {
      if (Sparse(named[i].first) != kNone) Error(CF_ErrorShortRead);
      m_sparse.Add(HashPair(named[i].first, 0), i);
    }
  }

  std::uint32_t operator()(std::uint32_t id) const {
    if (!m_dense.empty()) return id < m_dense.size() ? m_dense[id] : kNone;
    return Sparse(id);
  }

 private:
  std::uint32_t Sparse(std::uint32_t id) const {
    const std::uint32_t found =
        m_sparse.Find(HashPair(id, 0), [&](std::uint32_t at) { return m_named[at].first == id; });
    return found == FlatIndex::kAbsent ? kNone : m_named[found].second;
  }

  const Named& m_named;
  std::vector<std::uint32_t> m_dense;
  FlatIndex m_sparse;
};

class CF_HashedDirectory final : public CF_InDirectory {
 public:
  explicit CF_HashedDirectory(std::uint32_t records) : m_records(records) { m_index.Reserve(records); }

  bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) override {
    const std::uint32_t found = m_index.Find(KeyHash(name, index), [&](std::uint32_t at) {
      return m_records[at].index == index && NameAt(m_records[at].nameAt) == name;
    });
    if (found == FlatIndex::kAbsent) return false;
    entry = m_records[found].entry;
    return true;
  }

  bool Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const override {
    std::vector<std::uint32_t> order;
    for (std::uint32_t at = 0; at < m_count; ++at) {
      if (m_records[at].nameAt != kNone) order.push_back(at);
    }
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      const Record& first = m_records[a];
      const Record& second = m_records[b];
      return first.index != second.index ? first.index < second.index : first.id < second.id;
    });
    for (const std::uint32_t at : order) {
      if (!receive(NameAt(m_records[at].nameAt), m_records[at].index)) return false;
    }
    return true;
  }

  // Every listed name is there for a record.
  void RequireEveryNameUsed(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& named) const {
    std::vector<std::uint32_t> used;
    for (std::uint32_t at = 0; at < m_count; ++at) used.push_back(m_records[at].nameAt);
    std::sort(used.begin(), used.end());
    for (const auto& [id, place] : named) {
      if (!std::binary_search(used.begin(), used.end(), place)) Error(CF_ErrorShortRead);
    }
  }

  // The names, each after its 16-bit length.
  void TakeNames(LargeBlockPtr names) { m_names = std::move(names); }
  unsigned char* Names() { return m_names.get(); }

  std::string_view NameAt(std::uint32_t at) const {
    const unsigned char* bytes = m_names.get() + at;
    return std::string_view(reinterpret_cast<const char*>(bytes + 2), le::Load16(bytes));
  }

  void Add(std::uint32_t id, std::int32_t index, const CF_StreamEntry& entry, std::uint32_t nameAt) {
    const Record record{nameAt, id, index, entry};
    const std::uint32_t at = m_count++;
    m_records[at] = record;
    // One record per key; one whose id names nothing cannot be opened, but
    // may not be there twice either.
    if (nameAt == kNone) {
      const std::uint32_t hash = HashPair(id, static_cast<std::uint32_t>(record.index));
      const auto twin = m_unnamed.Find(hash, [&](std::uint32_t other) {
        return m_records[other].id == id && m_records[other].index == record.index;
      });
      if (twin != FlatIndex::kAbsent) Error(CF_ErrorShortRead);
      m_unnamed.Add(hash, at);
      return;
    }
    const std::string_view name = NameAt(nameAt);
    const std::uint32_t hash = KeyHash(name, record.index);
    const auto twin = m_index.Find(hash, [&](std::uint32_t other) {
      return m_records[other].index == record.index && NameAt(m_records[other].nameAt) == name;
    });
    if (twin != FlatIndex::kAbsent) Error(CF_ErrorShortRead);
    m_index.Add(hash, at);
  }

 private:
  static std::uint32_t KeyHash(std::string_view name, std::int32_t index) {
    return HashPair(HashBytes(name), static_cast<std::uint32_t>(index));
  }

  LargeBlockPtr m_names;
  LargeArray<Record> m_records;
  std::uint32_t m_count = 0;
  // (name, index) to record; (id, index) for records whose id names nothing.
  FlatIndex m_index;
  FlatIndex m_unnamed;
};

}  // namespace

std::unique_ptr<CF_InDirectory> ReadHashedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place,
                                                    CF_NameTableScan scan) {
  auto directory = std::make_unique<CF_HashedDirectory>(place.records);
  // The names stay where the table holds them, each after its 16-bit
  // length.
  const std::uint32_t namesBytes = place.size - scan.begin;
  directory->TakeNames(AllocateBlocks(std::size_t{namesBytes} + 1));
  unsigned char* names = directory->Names();
  read(names, namesBytes, scan.begin);
  // The scan found every entry whole, in order, each name once; the table
  // read again is the table scanned.
  PlaceOfId::Named named;
  named.reserve(scan.count);
  for (std::uint32_t i = 0, at = 0; i < scan.count; ++i) {
    if (namesBytes - at < 6) Error(CF_ErrorShortRead);
    const std::uint32_t length = le::Load16(names + at);
    if (length != scan.lengths[i] || namesBytes - at - 6 < length) Error(CF_ErrorShortRead);
    named.emplace_back(le::Load32(names + at + 2 + length), at);
    at += 2 + length + 4;
  }
  const PlaceOfId placeOf(named, scan.maxId);
  ForEachRecord(read, place, [&](std::uint32_t id, std::int32_t index, const CF_StreamEntry& entry) {
    const std::uint32_t nameAt = placeOf(id);
    if (nameAt == kNone) Error(CF_ErrorShortRead);
    directory->Add(id, index, entry, nameAt);
  });
  directory->RequireEveryNameUsed(named);
  return directory;
}

// Names get ids in the order they first appear.
std::unique_ptr<CF_InDirectory> ReadOldDirectory(const CF_StreamReader& read, const CF_TablesPlace& place) {
  if (place.records > (place.size - place.directoryOffset) / codefile::kMinOldRecordBytes) Error(CF_ErrorShortRead);
  const std::uint32_t tableBytes = place.size - place.directoryOffset;
  std::vector<unsigned char> table(tableBytes);
  read(table.data(), tableBytes, place.directoryOffset);
  auto directory = std::make_unique<CF_HashedDirectory>(place.records);
  // Each kept name takes its 16-bit length and its bytes, no more than its
  // record took.
  directory->TakeNames(AllocateBlocks(std::size_t{tableBytes} + 1));
  unsigned char* names = directory->Names();
  std::vector<std::uint32_t> places;  // by id
  FlatIndex seen;
  std::uint32_t at = 0;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < place.records; ++i) {
    if (at >= tableBytes) Error(CF_ErrorShortRead);
    const std::uint32_t length = table[at];
    // Length, name, index, mode and piece-list offset.
    if (tableBytes - at < 1 + length + 9) Error(CF_ErrorShortRead);
    const std::string_view name(reinterpret_cast<const char*>(&table[at + 1]), length);
    const std::uint32_t hash = HashBytes(name);
    std::uint32_t id = seen.Find(hash, [&](std::uint32_t other) { return directory->NameAt(places[other]) == name; });
    if (id == FlatIndex::kAbsent) {
      id = static_cast<std::uint32_t>(places.size());
      le::Store16(names + kept, static_cast<std::uint16_t>(length));
      std::copy(name.begin(), name.end(), names + kept + 2);
      places.push_back(kept);
      seen.Add(hash, id);
      kept += 2 + length;
    }
    const unsigned char* fields = &table[at + 1 + length];
    RequireStoredMode(fields[4]);
    directory->Add(id, static_cast<std::int32_t>(le::Load32(fields)), CF_StreamEntry{fields[4], le::Load32(fields + 5)},
                   places[id]);
    at += 1 + length + 9;
  }
  // Nothing follows the records in this layout.
  if (at != tableBytes) Error(CF_ErrorShortRead);
  return directory;
}

std::unique_ptr<CF_InDirectory> ReadDirectory(const CF_StreamReader& read, const CF_TablesPlace& place) {
  if (auto ordered = ReadOrderedDirectory(read, place)) return ordered;
  return ReadHashedDirectory(read, place, ScanNameTable(read, place));
}

}  // namespace kvl
