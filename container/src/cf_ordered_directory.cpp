// The directory of a code file whose name table is in its order (by
// CodeFileNameHash, then name, each name once) and whose ids are about as
// many as its names: the tables this library writes. Names are kept in id
// order. Ids are given in the order streams are first created, and readers
// mostly open streams in about that order, so a name is first looked for
// among the ids next to the one found before, by a hash of each name kept
// beside it; then a filter of all names tells most absent ones; then the
// table's own order finds any name by a binary search.
#include <algorithm>
#include <array>
#include <vector>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "flat_index.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Ids at most this many times the name count are kept in arrays.
constexpr std::uint64_t kDenseIds = 4;
// The ids looked at around the last one found: a few before, more after.
constexpr std::uint32_t kBehind = 8;
constexpr std::uint32_t kAhead = 24;
// The tables are read in blocks of this size.
constexpr std::uint32_t kBlockBytes = 64 * 1024;
// The filter of names: bits per name.
constexpr std::size_t kFilterBitsPerName = 16;

// Reads a part of the stream front to back through a buffer.
class TableCursor {
 public:
  TableCursor(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end)
      : m_read(read), m_next(begin), m_end(end), m_buffer(kBlockBytes) {}

  // Makes `count` bytes available at Data(); false when the part ends first.
  bool Need(std::uint32_t count) {
    if (m_fill - m_at >= count) return true;
    if (m_end - m_next < count - (m_fill - m_at)) return false;
    if (count > m_buffer.size()) m_buffer.resize(count);
    std::copy(m_buffer.begin() + m_at, m_buffer.begin() + m_fill, m_buffer.begin());
    m_fill -= m_at;
    m_at = 0;
    const std::uint32_t more =
        std::min<std::uint32_t>(m_end - m_next, static_cast<std::uint32_t>(m_buffer.size()) - m_fill);
    m_read(m_buffer.data() + m_fill, more, m_next);
    m_next += more;
    m_fill += more;
    return true;
  }
  const unsigned char* Data() const { return m_buffer.data() + m_at; }
  void Skip(std::uint32_t count) { m_at += count; }
  // Where Data() lies in the stream.
  std::uint32_t Position() const { return m_next - (m_fill - m_at); }
  // The bytes at a place of the stream when the buffer holds them all;
  // null otherwise.
  const unsigned char* Peek(std::uint32_t position, std::uint32_t count) const {
    const std::uint32_t first = m_next - m_fill;
    if (position < first || position - first > m_fill || m_fill - (position - first) < count) return nullptr;
    return m_buffer.data() + (position - first);
  }

 private:
  const CF_StreamReader& m_read;
  std::uint32_t m_next;
  const std::uint32_t m_end;
  std::vector<unsigned char> m_buffer;
  std::uint32_t m_at = 0;
  std::uint32_t m_fill = 0;
};

// One entry of the name table: the name is valid until the next.
struct NameEntry {
  std::string_view name;
  std::uint32_t id;
};

// Entries whose places are fetched ahead of their turn.
constexpr std::uint32_t kNamesAhead = 16;

// Calls `take` with each entry of the name table, up to its count or to
// where the table ends, and `ahead` with each (and its number) some
// entries before: the entries' ids are in random order, and what `take`
// touches for an id is best fetched early.
template <typename Take, typename Ahead>
void ForEachName(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end, std::uint32_t count, Take&& take,
                 Ahead&& ahead) {
  TableCursor cursor(read, begin, end);
  std::uint32_t peek = begin;
  std::uint32_t peeked = 0;  // entries handed to `ahead`
  for (std::uint32_t i = 0; i < count && cursor.Need(2); ++i) {
    const std::uint32_t length = le::Load16(cursor.Data());
    if (!cursor.Need(2 + length + 4)) return;
    const unsigned char* bytes = cursor.Data();
    const NameEntry entry{std::string_view(reinterpret_cast<const char*>(bytes + 2), length),
                          le::Load32(bytes + 2 + length)};
    if (peeked <= i) {
      ahead(i, entry);
      peeked = i + 1;
      peek = cursor.Position() + 2 + length + 4;
    }
    while (peeked < count && peeked < i + kNamesAhead) {
      const unsigned char* head = cursor.Peek(peek, 2);
      if (head == nullptr) break;
      const std::uint32_t next = le::Load16(head);
      const unsigned char* more = cursor.Peek(peek, 2 + next + 4);
      if (more == nullptr) break;
      ahead(peeked,
            NameEntry{std::string_view(reinterpret_cast<const char*>(more + 2), next), le::Load32(more + 2 + next)});
      peek += 2 + next + 4;
      ++peeked;
    }
    take(i, entry);
    cursor.Skip(2 + length + 4);
  }
}

class CF_OrderedDirectory final : public CF_InDirectory {
 public:
  bool Find(std::string_view name, std::int32_t index, CF_DirectoryEntry& entry) override {
    const std::uint32_t id = IdOf(name);
    if (id == kNone) return false;
    m_last = id;
    if (index == 0) {
      const ById& byId = m_byId[id];
      if ((byId.flags & kPresent) == 0) return false;
      entry = {byId.mode, byId.pieceListOffset};
      return true;
    }
    const std::uint32_t found = m_others.Find(HashPair(id, static_cast<std::uint32_t>(index)), [&](std::uint32_t at) {
      return m_otherRecords[at].id == id && m_otherRecords[at].index == index;
    });
    if (found == FlatIndex::kAbsent) return false;
    entry = m_otherRecords[found].entry;
    return true;
  }

  bool Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const override {
    std::vector<const Other*> others;
    for (const Other& other : m_otherRecords) {
      if (other.id <= m_maxId && Named(other.id)) others.push_back(&other);
    }
    std::sort(others.begin(), others.end(), [](const Other* a, const Other* b) {
      return a->index != b->index ? a->index < b->index : a->id < b->id;
    });
    auto other = others.begin();
    for (; other != others.end() && (*other)->index < 0; ++other) {
      if (!receive(Name((*other)->id), (*other)->index)) return false;
    }
    for (std::uint32_t id = 0; id <= m_maxId; ++id) {
      if ((m_byId[id].flags & kPresent) != 0 && Named(id) && !receive(Name(id), 0)) return false;
    }
    for (; other != others.end(); ++other) {
      if (!receive(Name((*other)->id), (*other)->index)) return false;
    }
    return true;
  }

  // Builds the directory; false when the tables are not in the form it
  // serves.
  bool Read(const CF_StreamReader& read, const CF_TablesPlace& place);

 private:
  struct Other {
    std::uint32_t id;
    std::int32_t index;
    CF_DirectoryEntry entry;
  };

  std::string_view Name(std::uint32_t id) const {
    return std::string_view(reinterpret_cast<const char*>(m_names.get()) + m_byId[id].start,
                            m_byId[id + 1].start - m_byId[id].start);
  }

  bool Matches(std::uint32_t id, std::uint32_t tag, std::string_view name) const {
    return m_byId[id].tag == tag && Named(id) && Name(id) == name;
  }

  // The filter: two bits of one word per name.
  std::uint64_t& FilterWord(std::uint32_t tag) { return m_filter[(tag >> 12) & (m_filter.size() - 1)]; }
  const std::uint64_t& FilterWord(std::uint32_t tag) const { return m_filter[(tag >> 12) & (m_filter.size() - 1)]; }
  static std::uint64_t FilterBits(std::uint32_t tag) {
    return std::uint64_t{1} << (tag & 63) | std::uint64_t{1} << ((tag >> 6) & 63);
  }

  std::uint32_t IdOf(std::string_view name) const {
    const std::uint32_t tag = HashBytes(name);
    const std::uint32_t from = m_last >= kBehind ? m_last - kBehind : 0;
    const std::uint32_t to = std::min(m_maxId, m_last + kAhead);
    for (std::uint32_t id = m_last; id <= to; ++id) {
      if (Matches(id, tag, name)) return id;
    }
    for (std::uint32_t id = from; id < m_last; ++id) {
      if (Matches(id, tag, name)) return id;
    }
    if ((FilterWord(tag) & FilterBits(tag)) != FilterBits(tag)) return kNone;
    // By the table's order.
    const std::uint32_t hash = CodeFileNameHash(name);
    const std::uint32_t* const begin = m_tableHashes.begin();
    const std::uint32_t* const end = begin + m_tableCount;
    for (const std::uint32_t* at = std::lower_bound(begin, end, hash); at != end && *at == hash; ++at) {
      const std::uint32_t id = m_tableIds[static_cast<std::size_t>(at - begin)];
      if (id != kNone && Name(id) == name) return id;
    }
    return kNone;
  }

  std::uint32_t m_maxId = 0;
  // By id: where the name begins in m_names (one more at the end), a hash
  // of it, the record of index 0, and whether the id has a name and such a
  // record.
  struct ById {
    std::uint32_t start;
    std::uint32_t tag;
    std::uint32_t pieceListOffset;
    std::uint8_t mode;
    std::uint8_t flags;
  };
  static constexpr std::uint8_t kNamed = 1;
  static constexpr std::uint8_t kPresent = 2;
  bool Named(std::uint32_t id) const { return (m_byId[id].flags & kNamed) != 0; }
  LargeArray<ById> m_byId{0};
  LargeBlockPtr m_names;
  // In the table's order: each name's CodeFileNameHash and id (kNone for a
  // name whose id an earlier one took).
  LargeArray<std::uint32_t> m_tableHashes{0};
  LargeArray<std::uint32_t> m_tableIds{0};
  std::uint32_t m_tableCount = 0;
  std::vector<std::uint64_t> m_filter;
  // Records of other indexes.
  std::vector<Other> m_otherRecords;
  FlatIndex m_others;
  // Records whose id names nothing: they cannot be opened, but may not be
  // there twice.
  std::vector<std::pair<std::uint32_t, std::int32_t>> m_unnamed;
  std::uint32_t m_last = 0;
};

bool CF_OrderedDirectory::Read(const CF_StreamReader& read, const CF_TablesPlace& place) {
  if (place.records > (place.size - place.directoryOffset) / codefile::kRecordBytes) return false;
  const std::uint32_t namesOffset = place.directoryOffset + place.records * codefile::kRecordBytes;
  if (place.size - namesOffset < 4) return false;
  unsigned char number[4];
  read(number, 4, namesOffset);
  // No entry is shorter than its length and id.
  const std::uint32_t count = std::min(le::Load32(number), (place.size - namesOffset - 4) / 6);
  const std::uint32_t begin = namesOffset + 4;

  // The order, the ids and the bytes the names take.
  m_tableHashes = LargeArray<std::uint32_t>(count);
  std::string previous;
  bool ordered = true;
  std::uint64_t nameBytes = 0;
  ForEachName(
      read, begin, place.size, count,
      [&](std::uint32_t i, const NameEntry& entry) {
        const std::uint32_t hash = CodeFileNameHash(entry.name);
        if (i > 0 && (hash < m_tableHashes[i - 1] || (hash == m_tableHashes[i - 1] && entry.name <= previous))) {
          ordered = false;
        }
        previous.assign(entry.name);
        m_tableHashes[i] = hash;
        m_maxId = std::max(m_maxId, entry.id);
        nameBytes += entry.name.size();
        m_tableCount = i + 1;
      },
      [](std::uint32_t, const NameEntry&) {});
  if (!ordered || m_tableCount == 0 || m_maxId >= kDenseIds * m_tableCount + 1024 || nameBytes > 0xFFFFFFFFu) {
    return false;
  }

  // Each id's name: of names claiming one id, the first.
  const std::size_t ids = std::size_t{m_maxId} + 1;
  m_byId = LargeArray<ById>(ids + 1);
  m_tableIds = LargeArray<std::uint32_t>(m_tableCount);
  std::size_t filterWords = 16;
  while (64 * filterWords < kFilterBitsPerName * m_tableCount) filterWords *= 2;
  m_filter.assign(filterWords, 0);
  // The names' hashes, taken when their entries are fetched ahead.
  std::array<std::uint32_t, kNamesAhead> tags{};
  // An id not yet named has no length: no name is that long.
  std::fill(m_byId.begin(), m_byId.end(), ById{kNone, 0, 0, 0, 0});
  ForEachName(
      read, begin, place.size, m_tableCount,
      [&](std::uint32_t i, const NameEntry& entry) {
        ById& byId = m_byId[entry.id];
        if (byId.start != kNone) {
          m_tableIds[i] = kNone;
          return;
        }
        m_tableIds[i] = entry.id;
        byId.start = static_cast<std::uint32_t>(entry.name.size());
        const std::uint32_t tag = tags[i % kNamesAhead];
        byId.tag = tag;
        FilterWord(tag) |= FilterBits(tag);
      },
      [&](std::uint32_t i, const NameEntry& entry) {
        const std::uint32_t tag = HashBytes(entry.name);
        tags[i % kNamesAhead] = tag;
        __builtin_prefetch(&FilterWord(tag), 1);
        if (entry.id <= m_maxId) __builtin_prefetch(&m_byId[entry.id], 1);
      });
  std::uint32_t total = 0;
  for (std::size_t id = 0; id < ids; ++id) {
    const bool named = m_byId[id].start != kNone;
    const std::uint32_t length = named ? m_byId[id].start : 0;
    m_byId[id].flags = named ? kNamed : 0;
    m_byId[id].start = total;
    total += length;
  }
  m_byId[ids].start = total;
  m_names = AllocateBlocks(std::size_t{total} + 1);
  ForEachName(
      read, begin, place.size, m_tableCount,
      [&](std::uint32_t i, const NameEntry& entry) {
        if (m_tableIds[i] != kNone)
          std::copy(entry.name.begin(), entry.name.end(), m_names.get() + m_byId[entry.id].start);
      },
      [&](std::uint32_t, const NameEntry& entry) {
        if (entry.id <= m_maxId) __builtin_prefetch(&m_byId[entry.id]);
      });

  // The records: one per key.
  ForEachRecord(read, place, [&](std::uint32_t id, std::int32_t index, const CF_DirectoryEntry& entry) {
    if (id > m_maxId || !Named(id)) {
      m_unnamed.emplace_back(id, index);
    } else if (index == 0) {
      ById& byId = m_byId[id];
      if ((byId.flags & kPresent) != 0) Error(CF_ErrorShortRead);
      byId.flags |= kPresent;
      byId.pieceListOffset = entry.pieceListOffset;
      byId.mode = entry.mode;
    } else {
      const std::uint32_t hash = HashPair(id, static_cast<std::uint32_t>(index));
      if (m_others.Find(hash, [&](std::uint32_t at) {
            return m_otherRecords[at].id == id && m_otherRecords[at].index == index;
          }) != FlatIndex::kAbsent) {
        Error(CF_ErrorShortRead);
      }
      m_others.Add(hash, static_cast<std::uint32_t>(m_otherRecords.size()));
      m_otherRecords.push_back({id, index, entry});
    }
  });
  std::sort(m_unnamed.begin(), m_unnamed.end());
  if (std::adjacent_find(m_unnamed.begin(), m_unnamed.end()) != m_unnamed.end()) Error(CF_ErrorShortRead);
  return true;
}

}  // namespace

std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place) {
  auto directory = std::make_unique<CF_OrderedDirectory>();
  if (!directory->Read(read, place)) return nullptr;
  return directory;
}

}  // namespace kvl
