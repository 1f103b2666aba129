// The directory of a code file whose name table is in its order (by
// CodeFileNameHash, then name, each name once) and whose ids are about as
// many as its names: the tables this library writes. Names are kept in id
// order, each but the first of a group of 16 ids as the bytes it does not
// share with that first one's name: the names of one folder share most of
// theirs. Ids are given in the order streams are first created, and readers
// mostly open streams in about that order, so a name is first looked for
// among the ids next to the one found before, by a hash of each name kept
// beside it; then a filter of all names tells most absent ones; then the
// table's own order finds any name by a binary search. The filter keeps the
// names of one folder (all before the last folder marker) in one word, so
// that the absent names a reader tries in a folder it has just opened cost
// no further trip to memory.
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
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Ids at most this many times the name count are kept in arrays.
constexpr std::uint64_t kDenseIds = 4;
// The ids looked at around the last one found, some before it: a folder's
// streams come before its table, which a reader opens first.
constexpr std::uint32_t kWindow = 32;
constexpr std::uint32_t kBehind = 12;
// How far past a stream found its neighbours' entries are fetched: some
// paragraphs' worth of ids.
constexpr std::uint32_t kFetchAhead = 48;
// The filter of names: bits per name.
constexpr std::size_t kFilterBitsPerName = 16;
// Ids in a group of names kept against the group's first name; a record
// counts the bytes shared with it in one byte.
constexpr std::uint32_t kGroupIds = 16;
constexpr std::uint32_t kMostShared = 255;

// How many of the first `most` bytes of `a` and `b` are the same, read
// eight at a time.
std::uint32_t SharedBytes(const char* a, const char* b, std::uint32_t most) {
  std::uint32_t same = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; same + 8 <= most; same += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + same, 8);
      std::memcpy(&y, b + same, 8);
      if (x != y) return same + static_cast<std::uint32_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (same < most && a[same] == b[same]) ++same;
  return same;
}

class CF_OrderedDirectory final : public CF_InDirectory {
 public:
  bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) override {
    const std::uint32_t id = IdOf(name);
    if (id == kNone) return false;
    m_last = id;
    // A folder's table is read before its streams, among which a reader
    // tries names the folder may not have: their word of the filter is
    // fetched.
    if (!name.empty() && name.back() == CF_TableMarker) __builtin_prefetch(&FilterWord(FolderHash(name)));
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
  // shares with the name of its group's head, then the rest of its name.
  // The head is the group's first named id; it shares none.
  const unsigned char* Record(std::uint32_t id) const { return m_names.get() + m_byId[id].start; }
  std::uint32_t RecordBytes(std::uint32_t id) const { return m_byId[id + 1].start - m_byId[id].start; }
  // The head's record: where the group's first id's record begins, since
  // the ids before the head have none.
  const unsigned char* HeadRecord(std::uint32_t id) const { return Record(id & ~(kGroupIds - 1)); }

  bool NameIs(std::uint32_t id, std::string_view name) const {
    const unsigned char* record = Record(id);
    const std::uint32_t shared = record[0];
    const std::uint32_t rest = RecordBytes(id) - 1;
    if (name.size() != shared + rest || std::memcmp(name.data() + shared, record + 1, rest) != 0) return false;
    return shared == 0 || std::memcmp(name.data(), HeadRecord(id) + 1, shared) == 0;
  }

  // The name of a named id, in `out`.
  std::string_view NameInto(std::uint32_t id, std::string& out) const {
    const unsigned char* record = Record(id);
    const std::uint32_t shared = record[0];
    out.assign(reinterpret_cast<const char*>(HeadRecord(id) + 1), shared);
    out.append(reinterpret_cast<const char*>(record + 1), RecordBytes(id) - 1);
    return out;
  }


  // The filter: two bits of one word per name, the word chosen by the
  // hash of the name's folder, the bits by the name's tag.
  std::uint64_t& FilterWord(std::uint32_t folder) { return m_filter[folder & (m_filter.size() - 1)]; }
  const std::uint64_t& FilterWord(std::uint32_t folder) const { return m_filter[folder & (m_filter.size() - 1)]; }
  // The hash of what comes before a name's last folder marker (the
  // separator of a stream's name, the marker of a folder's table).
  static std::uint32_t FolderHash(std::string_view name) {
    std::size_t last = name.size();
    while (last > 0 && name[last - 1] != CF_NameSeparator && name[last - 1] != CF_TableMarker) --last;
    return HashBytes(name.substr(0, last == 0 ? 0 : last - 1));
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
    if ((FilterWord(FolderHash(name)) & FilterBits(tag)) != FilterBits(tag)) return kNone;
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

  // Each id's name length; an id named twice is damage. Which ids are
  // named is kept in bits, small enough to stay in the cache, so the
  // entries by id are only written here, never read back at random.
  const std::size_t ids = std::size_t{m_maxId} + 1;
  m_byId = LargeArray<ById>(ids + 1);
  std::vector<std::uint64_t> named((ids + 63) / 64, 0);
  // Ids come in random order: the places of those some entries on are
  // fetched early.
  constexpr std::uint32_t kAhead = 16;
  for (std::uint32_t i = 0; i < m_tableCount; ++i) {
    if (i + kAhead < m_tableCount) __builtin_prefetch(&m_byId[m_tableIds[i + kAhead]], 1);
    const std::uint32_t id = m_tableIds[i];
    std::uint64_t& word = named[id / 64];
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    if ((word & bit) != 0) Error(CF_ErrorShortRead);
    word |= bit;
    m_byId[id].start = scan.lengths[i];
  }
  scan.lengths = LargeArray<std::uint16_t>(0);
  std::uint32_t end = 0;
  for (std::size_t id = 0; id < ids; ++id) {
    const bool isNamed = (named[id / 64] >> (id % 64) & 1) != 0;
    const std::uint32_t length = isNamed ? m_byId[id].start : 0;
    m_byId[id].pieceListOffset = 0;
    m_byId[id].mode = 0;
    m_byId[id].flags = isNamed ? kNamed : 0;
    m_byId[id].start = end;
    end += length;
  }
  m_byId[ids] = ById{end, 0, 0, 0};

  // The names in id order, so that the names of streams written one after
  // the other lie side by side: the table read a second time. Each name
  // costs two places at random here (its entry by id, fetched a batch
  // ahead, and where its bytes go); its hashes, the filter and what it
  // shares with its group's first name follow in one pass in id order, its
  // record in another.
  LargeBlockPtr plain = AllocateBlocks(std::size_t{end} + 1);
  nametable::ForEachBatch(
      read, scan.begin, place.size, m_tableCount, [&](std::uint32_t first, std::span<const nametable::NameEntry> batch) {
        for (std::uint32_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t id = m_tableIds[first + j];
          if (first + j + nametable::kBatch < m_tableCount) {
            __builtin_prefetch(&m_byId[m_tableIds[first + j + nametable::kBatch]]);
          }
          __builtin_prefetch(plain.get() + m_byId[id].start, 1);
        }
        for (std::uint32_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t id = m_tableIds[first + j];
          const std::string_view name = batch[j].name;
          // The table read again is the table scanned.
          if (batch[j].id != id || name.size() != m_byId[id + 1].start - m_byId[id].start) Error(CF_ErrorShortRead);
          std::memcpy(plain.get() + m_byId[id].start, name.data(), name.size());
        }
      });
  m_tags = LargeArray<std::uint32_t>(ids + kWindow);
  std::fill(m_tags.begin() + ids, m_tags.end(), 0);
  std::size_t filterWords = 16;
  while (64 * filterWords < kFilterBitsPerName * m_tableCount) filterWords *= 2;
  m_filter.assign(filterWords, 0);
  // A batch's hashes first, and the filter's words they set fetched; and
  // how many bytes each name shares with its group's head.
  std::vector<std::uint8_t> shares(ids);
  std::array<std::uint32_t, nametable::kBatch> folders;
  std::size_t recordBytes = 0;
  std::uint32_t group = kNone;
  std::string_view head;
  for (std::uint32_t first = 0; first <= m_maxId; first += nametable::kBatch) {
    const std::uint32_t count = std::min(nametable::kBatch, m_maxId + 1 - first);
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::uint32_t id = first + j;
      if (!Named(id)) {
        m_tags[id] = 0;
        continue;
      }
      const std::uint32_t from = m_byId[id].start;
      const std::string_view name(reinterpret_cast<const char*>(plain.get() + from), m_byId[id + 1].start - from);
      m_tags[id] = HashBytes(name);
      folders[j] = FolderHash(name);
      __builtin_prefetch(&FilterWord(folders[j]), 1);
      std::uint32_t shared = 0;
      if (id / kGroupIds != group) {
        group = id / kGroupIds;
        head = name;
      } else {
        shared = SharedBytes(head.data(), name.data(),
                             std::min({static_cast<std::uint32_t>(head.size()),
                                       static_cast<std::uint32_t>(name.size()), kMostShared}));
      }
      shares[id] = static_cast<std::uint8_t>(shared);
      recordBytes += 1 + name.size() - shared;
    }
    for (std::uint32_t j = 0; j < count; ++j) {
      if (Named(first + j)) FilterWord(folders[j]) |= FilterBits(m_tags[first + j]);
    }
  }
  // The records, in a block of their own size.
  m_names = AllocateBlocks(recordBytes + 1);
  std::uint32_t written = 0;
  for (std::size_t id = 0; id < ids; ++id) {
    const std::uint32_t from = m_byId[id].start;
    m_byId[id].start = written;
    if (!Named(static_cast<std::uint32_t>(id))) continue;
    const std::uint32_t shared = shares[id];
    const std::uint32_t rest = m_byId[id + 1].start - from - shared;
    m_names[written] = static_cast<unsigned char>(shared);
    std::memcpy(m_names.get() + written + 1, plain.get() + from + shared, rest);
    written += 1 + rest;
  }
  m_byId[ids].start = written;
  plain.reset();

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
  return scan.count > 0 && scan.maxId < kDenseIds * scan.count + 1024 &&
         scan.nameBytes + scan.count + 1 <= 0xFFFFFFFFu;
}

std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place,
                                                     CF_NameTableScan scan) {
  auto directory = std::make_unique<CF_OrderedDirectory>();
  directory->Read(read, place, std::move(scan));
  return directory;
}

}  // namespace kvl
