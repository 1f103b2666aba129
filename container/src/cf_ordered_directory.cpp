// The directory of a code file whose name table is in its order (by
// CodeFileNameHash, then name, each name once) and whose ids are about as
// many as its names: the tables this library writes. Names are kept in id
// order, front-coded in groups of ids as the table's scan coded them, in
// one block of their own size, written as the table is read a second
// time. Ids are given in the order streams are first created, and readers
// mostly open streams in about that order, so a name is first looked for
// among the ids next to the one found before, by a hash of each name kept
// beside it; then a filter of all names tells most absent ones; then the
// table's own order finds any name by a binary search. The filter is small
// (two bytes a name) and looked at only for names the window does not hold,
// mostly absent ones.
#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_order.h"
#include "cf_in_directory.h"
#include "cf_name_table.h"
#include "flat_index.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// The ids looked at around the last one found, some before it: a folder's
// streams come before its table, which a reader opens first.
constexpr std::uint32_t kWindow = 32;
constexpr std::uint32_t kBehind = 12;
// How far past a stream found its neighbours' entries are fetched: some
// paragraphs' worth of ids.
constexpr std::uint32_t kFetchAhead = 48;
// The filter of names: bits per name.
constexpr std::size_t kFilterBitsPerName = 16;

class CF_OrderedDirectory final : public CF_InDirectory {
 public:
  bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) override {
    const std::uint32_t id = IdOf(name);
    if (id == kNone) return false;
    m_last = id;
    // Readers go on mostly forwards: the tables of the ids a few streams
    // on are fetched while this one is read.
    if (id + kFetchAhead <= m_maxId) {
      __builtin_prefetch(&m_tags[id + kFetchAhead]);
      __builtin_prefetch(&m_byId[id + kFetchAhead]);
      __builtin_prefetch(m_names.get() + m_byId[id].start + kFetchAhead * 12);
    }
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
    std::string name;
    auto other = others.begin();
    for (; other != others.end() && (*other)->index < 0; ++other) {
      if (!receive(NameInto((*other)->id, name), (*other)->index)) return false;
    }
    for (std::uint32_t id = 0; id <= m_maxId; ++id) {
      if ((m_byId[id].flags & kPresent) != 0 && Named(id) && !receive(NameInto(id, name), 0)) return false;
    }
    for (; other != others.end(); ++other) {
      if (!receive(NameInto((*other)->id, name), (*other)->index)) return false;
    }
    return true;
  }

  // Builds the directory over the scanned name table.
  void Read(const CF_StreamReader& read, const CF_TablesPlace& place, CF_NameTableScan scan);

 private:
  struct Other {
    std::uint32_t id;
    std::int32_t index;
    CF_StreamEntry entry;
  };

  // A named id's record in m_names: how many leading bytes its name
  // shares with its group's reference name, then the rest of its name.
  // The reference shares none.
  const unsigned char* Record(std::uint32_t id) const { return m_names.get() + m_byId[id].start; }
  std::uint32_t RecordBytes(std::uint32_t id) const { return m_byId[id + 1].start - m_byId[id].start; }
  // The reference's record, for an id whose record shares bytes with it.
  const unsigned char* ReferenceRecord(std::uint32_t id) const { return Record(m_references[id / kGroupIds]); }

  bool NameIs(std::uint32_t id, std::string_view name) const {
    const unsigned char* record = Record(id);
    const std::uint32_t shared = record[0];
    const std::uint32_t rest = RecordBytes(id) - 1;
    if (name.size() != shared + rest || !SameBytes(name.data() + shared, record + 1, rest)) return false;
    return shared == 0 || SameBytes(name.data(), ReferenceRecord(id) + 1, shared);
  }

  // Whether `count` bytes at `a` and `b` are the same, compared eight at a
  // time in place: names are short, and a call of the library's compare
  // costs more than the comparing.
  static bool SameBytes(const char* a, const unsigned char* b, std::size_t count) {
    for (; count >= 8; count -= 8, a += 8, b += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    if (count >= 4) {
      std::uint32_t x;
      std::uint32_t y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      if (x != y) return false;
      // The last four bytes, which may overlap the first.
      std::memcpy(&x, a + count - 4, 4);
      std::memcpy(&y, b + count - 4, 4);
      return x == y;
    }
    for (; count > 0; --count, ++a, ++b) {
      if (static_cast<unsigned char>(*a) != *b) return false;
    }
    return true;
  }

  // The name of a named id, in `out`.
  std::string_view NameInto(std::uint32_t id, std::string& out) const {
    const unsigned char* record = Record(id);
    const std::uint32_t shared = record[0];
    out.assign(reinterpret_cast<const char*>(shared == 0 ? record : ReferenceRecord(id)) + 1, shared);
    out.append(reinterpret_cast<const char*>(record + 1), RecordBytes(id) - 1);
    return out;
  }


  // The filter: two bits of one word per name, the word chosen by the high
  // bits of the name's tag, the two bits by its low ones.
  std::uint64_t& FilterWord(std::uint32_t tag) { return m_filter[std::rotr(tag, 12) & (m_filter.size() - 1)]; }
  const std::uint64_t& FilterWord(std::uint32_t tag) const {
    return m_filter[std::rotr(tag, 12) & (m_filter.size() - 1)];
  }
  static std::uint64_t FilterBits(std::uint32_t tag) {
    return std::uint64_t{1} << (tag & 63) | std::uint64_t{1} << ((tag >> 6) & 63);
  }

  std::uint32_t IdOf(std::string_view name) const {
    const std::uint32_t tag = HashBytes(name);
    // The window's tags compared at once; the tags array runs a window
    // past the last id.
    const std::uint32_t from = m_last >= kBehind ? m_last - kBehind : 0;
    const std::uint32_t* const tags = &m_tags[from];
    std::uint32_t hits = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(tag));
    for (std::uint32_t k = 0; k < kWindow; k += 4) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + k));
      const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
      hits |= static_cast<std::uint32_t>(equal) << k;
    }
#else
    for (std::uint32_t k = 0; k < kWindow; ++k) hits |= static_cast<std::uint32_t>(tags[k] == tag) << k;
#endif
    for (; hits != 0; hits &= hits - 1) {
      const std::uint32_t id = from + static_cast<std::uint32_t>(std::countr_zero(hits));
      if (id <= m_maxId && Named(id) && NameIs(id, name)) return id;
    }
    if ((FilterWord(tag) & FilterBits(tag)) != FilterBits(tag)) return kNone;
    // By the table's order.
    const std::uint32_t hash = CodeFileNameHash(name);
    const std::uint32_t* const begin = m_tableHashes.begin();
    const std::uint32_t* const end = begin + m_tableCount;
    for (const std::uint32_t* at = std::lower_bound(begin, end, hash); at != end && *at == hash; ++at) {
      const std::uint32_t id = m_tableIds[static_cast<std::size_t>(at - begin)];
      if (id != kNone && NameIs(id, name)) return id;
    }
    return kNone;
  }

  std::uint32_t m_maxId = 0;
  // By id: where the name begins in m_names (one more at the end), the
  // record of index 0, and whether the id has a name and such a record.
  struct ById {
    std::uint32_t start;
    std::uint32_t pieceListOffset;
    std::uint8_t mode;
    std::uint8_t flags;
  };
  static constexpr std::uint8_t kNamed = 1;
  static constexpr std::uint8_t kPresent = 2;  // a record of index 0
  static constexpr std::uint8_t kUsed = 4;     // any record
  bool Named(std::uint32_t id) const { return (m_byId[id].flags & kNamed) != 0; }
  LargeArray<ById> m_byId{0};
  // By id, a window more: a hash of the name (0 for ids without one).
  LargeArray<std::uint32_t> m_tags{0};
  LargeBlockPtr m_names;
  // By group of ids: the id of the reference name.
  std::vector<std::uint32_t> m_references;
  // In the table's order: each name's CodeFileNameHash and id (kNone for a
  // name whose id an earlier one took).
  LargeArray<std::uint32_t> m_tableHashes{0};
  LargeArray<std::uint32_t> m_tableIds{0};
  std::uint32_t m_tableCount = 0;
  std::vector<std::uint64_t> m_filter;
  // Records of other indexes.
  std::vector<Other> m_otherRecords;
  FlatIndex m_others;
  std::uint32_t m_last = 0;
};

void CF_OrderedDirectory::Read(const CF_StreamReader& read, const CF_TablesPlace& place, CF_NameTableScan scan) {
  m_tableCount = scan.count;
  m_maxId = scan.maxId;
  m_tableHashes = std::move(scan.hashes);
  m_tableIds = std::move(scan.ids);
  m_references = std::move(scan.references);

  // Each id's record size, then where its record goes, held where its tag
  // will be: an array a third the size of the entries by id, so that what
  // is reached at random in the table's order stays in the cache more
  // often. The entries by id are only written in id order. An id named
  // twice is damage; which ids are named is kept in bits.
  const std::size_t ids = std::size_t{m_maxId} + 1;
  m_byId = LargeArray<ById>(ids + 1);
  m_tags = LargeArray<std::uint32_t>(ids + kWindow);
  std::vector<std::uint64_t> named((ids + 63) / 64, 0);
  // Ids come in random order: the places of those some entries on are
  // fetched early.
  constexpr std::uint32_t kAhead = 16;
  for (std::uint32_t i = 0; i < m_tableCount; ++i) {
    if (i + kAhead < m_tableCount) __builtin_prefetch(&m_tags[m_tableIds[i + kAhead]], 1);
    const std::uint32_t id = m_tableIds[i];
    std::uint64_t& word = named[id / 64];
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    if ((word & bit) != 0) Error(CF_ErrorShortRead);
    word |= bit;
    m_tags[id] = 1 + std::uint32_t{scan.lengths[i]} - scan.shares[i];
  }
  std::uint32_t end = 0;
  for (std::size_t id = 0; id < ids; ++id) {
    const bool isNamed = (named[id / 64] >> (id % 64) & 1) != 0;
    const std::uint32_t bytes = isNamed ? m_tags[id] : 0;
    m_byId[id] = ById{end, 0, 0, isNamed ? kNamed : std::uint8_t{0}};
    // Ids without a name keep the tag 0.
    m_tags[id] = isNamed ? end : 0;
    end += bytes;
  }
  m_byId[ids] = ById{end, 0, 0, 0};
  std::fill(m_tags.begin() + ids, m_tags.end(), 0);
  std::size_t filterWords = 16;
  while (64 * filterWords < kFilterBitsPerName * m_tableCount) filterWords *= 2;
  m_filter.assign(filterWords, 0);

  // The records, straight from the table read a second time, in a block of
  // their own size; each name's tag in place of where its record went, and
  // the filter. Each name costs a few places at random (its tag, its word
  // of the filter, where its bytes go): a batch's are fetched first.
  m_names = AllocateBlocks(std::size_t{end} + 1);
  std::array<std::uint32_t, nametable::kBatch> tags;
  nametable::ForEachBatch(
      read, scan.begin, place.size, m_tableCount, [&](std::uint32_t first, std::span<const nametable::NameEntry> batch) {
        for (std::uint32_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t id = m_tableIds[first + j];
          if (first + j + nametable::kBatch < m_tableCount) {
            __builtin_prefetch(&m_tags[m_tableIds[first + j + nametable::kBatch]], 1);
          }
          const std::string_view name = batch[j].name;
          // The table read again is the table scanned.
          if (batch[j].id != id || name.size() != scan.lengths[first + j]) Error(CF_ErrorShortRead);
          tags[j] = HashBytes(name);
          __builtin_prefetch(&FilterWord(tags[j]), 1);
          __builtin_prefetch(m_names.get() + m_tags[id], 1);
        }
        for (std::uint32_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t id = m_tableIds[first + j];
          const std::string_view name = batch[j].name;
          const std::uint32_t shared = scan.shares[first + j];
          unsigned char* const record = m_names.get() + m_tags[id];
          record[0] = static_cast<unsigned char>(shared);
          std::memcpy(record + 1, name.data() + shared, name.size() - shared);
          m_tags[id] = tags[j];
          FilterWord(tags[j]) |= FilterBits(tags[j]);
        }
      });
  scan.lengths = LargeArray<std::uint16_t>(0);
  scan.shares = LargeArray<std::uint8_t>(0);

  // The records: one per key, each of a named id.
  ForEachRecord(read, place, [&](std::uint32_t id, std::int32_t index, const CF_StreamEntry& entry) {
    if (id > m_maxId || !Named(id)) Error(CF_ErrorShortRead);
    m_byId[id].flags |= kUsed;
    if (index == 0) {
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
  // Every name is there for a record.
  for (std::uint32_t id = 0; id <= m_maxId; ++id) {
    if ((m_byId[id].flags & (kNamed | kUsed)) == kNamed) Error(CF_ErrorShortRead);
  }
}

}  // namespace

bool OrderedDirectoryServes(const CF_NameTableScan& scan) {
  // The names' records, each at most a byte longer than its name, are
  // counted in 32 bits.
  return scan.count > 0 && scan.maxId < DenseIdLimit(scan.count) &&
         scan.nameBytes + scan.count + 1 <= 0xFFFFFFFFu;
}

std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place,
                                                     CF_NameTableScan scan) {
  auto directory = std::make_unique<CF_OrderedDirectory>();
  directory->Read(read, place, std::move(scan));
  return directory;
}

}  // namespace kvl
