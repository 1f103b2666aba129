#include "cf_out_directory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <tuple>

#include "byte_order.h"
#include "cf_writer.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

namespace {

// The tables go out in blocks of this size, which holds the longest name
// entry.
constexpr std::size_t kTailBlock = 128 * 1024;
static_assert(kTailBlock >= 2 + codefile::kMaxNameBytes + 4);

// Names a pass in random order fetches ahead.
constexpr std::ptrdiff_t kAhead = 32;

class TailWriter {
 public:
  explicit TailWriter(CF_Writer& writer)
      : m_writer(writer), m_block(std::make_unique_for_overwrite<unsigned char[]>(kTailBlock)) {}

  // Room for `length` bytes, at most a block, which the caller fills and
  // Advance() takes.
  unsigned char* Room(std::size_t length) {
    if (kTailBlock - m_fill < length) Flush();
    return m_block.get() + m_fill;
  }
  void Advance(std::size_t length) { m_fill += length; }

  void U32(std::uint32_t value) {
    le::Store32(Room(4), value);
    Advance(4);
  }
  void Record(std::uint32_t nameId, std::int32_t index, std::uint8_t mode, std::uint32_t pieceListOffset) {
    unsigned char* bytes = Room(codefile::kRecordBytes);
    le::Store32(bytes, nameId);
    le::Store32(bytes + 4, static_cast<std::uint32_t>(index));
    bytes[8] = mode;
    le::Store32(bytes + 9, pieceListOffset);
    Advance(codefile::kRecordBytes);
  }
  // A name entry: u16 length, the name, u32 id.
  void Name(std::string_view name, std::uint32_t id) {
    unsigned char* bytes = Room(2 + name.size() + 4);
    le::Store16(bytes, static_cast<std::uint16_t>(name.size()));
    std::memcpy(bytes + 2, name.data(), name.size());
    le::Store32(bytes + 2 + name.size(), id);
    Advance(2 + name.size() + 4);
  }
  void Flush() {
    m_writer.Write(m_block.get(), static_cast<std::uint32_t>(m_fill));
    m_fill = 0;
  }

 private:
  CF_Writer& m_writer;
  std::unique_ptr<unsigned char[]> m_block;
  std::size_t m_fill = 0;
};

// Eight bytes as a number, the first the lowest or the highest.
std::uint64_t Word(const char* bytes, std::endian first) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return first == std::endian::native ? word : __builtin_bswap64(word);
}

// The length of what `a` and `b` share at their start, at most `limit`
// (no more than either's size); eight bytes are compared at a time.
std::size_t CommonPrefix(std::string_view a, std::string_view b, std::size_t limit) {
  limit = std::min(limit, b.size());
  std::size_t at = 0;
  for (; at + 8 <= limit; at += 8) {
    const std::uint64_t differ = Word(a.data() + at, std::endian::little) ^ Word(b.data() + at, std::endian::little);
    if (differ != 0) return at + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
  }
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// The eight bytes of a name from `from` as a big-endian number, zeros past
// its end.
std::uint64_t KeyAt(std::string_view name, std::size_t from) {
  if (from + 8 <= name.size()) return Word(name.data() + from, std::endian::big);
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key = key << 8 | (from + i < name.size() ? static_cast<unsigned char>(name[from + i]) : 0u);
  }
  return key;
}

}  // namespace

std::uint32_t CF_OutDirectory::Enter(std::string_view name, std::int32_t index) {
  return Add(m_names.Append(name), CodeFileNameHash(name), index);
}

void CF_OutDirectory::TooLarge() { Error(OLE_ErrorOutOfMemory); }

std::int32_t CF_OutDirectory::Index(std::uint32_t entry) const {
  if (!m_entries[entry].indexed) return 0;
  const auto found = std::lower_bound(m_indexes.begin(), m_indexes.end(), std::pair(entry, INT32_MIN));
  return found->second;
}


// The names in the name table's order, as references: each with its hash,
// its entry (whether that entry was recorded in the top bit) and where
// the name lies. The sort first deals the references out by the top bits
// of their hashes, reading and writing memory front to back, into parts
// small enough to sort in the processor's caches; a big book has millions
// of names.
class CF_OutDirectory::SortedNames {
 public:
  struct Ref {
    std::uint32_t hash;
    std::uint32_t entry;  // and kRecorded
    std::uint32_t nameAt;
  };
  static constexpr std::uint32_t kRecorded = 0x80000000;

  explicit SortedNames(const CF_OutDirectory& directory);

  const Ref* begin() const { return m_refs.begin(); }
  const Ref* end() const { return m_refs.end(); }

  // The name id of an entry: ids go to names in the order of their first
  // entries.
  std::uint32_t Id(std::uint32_t entry) const {
    const auto later = std::lower_bound(m_later.begin(), m_later.end(), std::pair(entry, std::uint32_t{0}));
    if (later != m_later.end() && later->first == entry) entry = later->second;
    return entry -
           static_cast<std::uint32_t>(
               std::lower_bound(m_later.begin(), m_later.end(), std::pair(entry, std::uint32_t{0})) - m_later.begin());
  }
  // Whether an earlier entry has the entry's name.
  bool Later(std::uint32_t entry) const {
    const auto later = std::lower_bound(m_later.begin(), m_later.end(), std::pair(entry, std::uint32_t{0}));
    return later != m_later.end() && later->first == entry;
  }
  // Whether several entries have the entry's name.
  bool Shared(std::uint32_t entry) const {
    return !m_shared.empty() && std::binary_search(m_shared.begin(), m_shared.end(), entry);
  }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& LaterEntries() const { return m_later; }

 private:
  // Parts of the table up to this size are sorted by comparison.
  static constexpr std::size_t kSmallPart = 256;

  // Sorts a group of one hash; false when it surely holds no name twice.
  static bool SortGroup(const CF_OutDirectory& directory, Ref* first, Ref* last,
                        std::vector<std::pair<std::uint64_t, Ref>>& keyed);

  LargeArray<Ref> m_refs;
  // (entry, its name's first entry) for each entry whose name an earlier
  // one has, by entry; every entry of such names, sorted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_later;
  std::vector<std::uint32_t> m_shared;
};

// Names of one hash by name; one name's entries stay in entry order. The
// names of a group mostly share a long beginning, so each is compared
// first by the eight bytes after what all share.
bool CF_OutDirectory::SortedNames::SortGroup(const CF_OutDirectory& directory, Ref* first, Ref* last,
                                             std::vector<std::pair<std::uint64_t, Ref>>& keyed) {
  if (last - first == 2) {
    // Most groups are a pair: one comparison orders it.
    const int order = directory.m_names.At(first[0].nameAt).compare(directory.m_names.At(first[1].nameAt));
    if (order > 0 || (order == 0 && (first[0].entry & ~kRecorded) > (first[1].entry & ~kRecorded))) {
      std::swap(first[0], first[1]);
    }
    return order == 0;
  }
  for (const Ref* at = first; at < last; ++at) directory.m_names.Prefetch(at->nameAt);
  const std::string_view firstName = directory.m_names.At(first->nameAt);
  std::size_t shared = firstName.size();
  for (const Ref* at = first + 1; at < last; ++at) {
    shared = CommonPrefix(firstName, directory.m_names.At(at->nameAt), shared);
  }
  keyed.clear();
  for (const Ref* at = first; at < last; ++at) keyed.emplace_back(KeyAt(directory.m_names.At(at->nameAt), shared), *at);
  // Names hold no NUL byte, so a zero past the end orders a name before
  // any longer one it begins.
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const int order = directory.m_names.At(a.second.nameAt).compare(directory.m_names.At(b.second.nameAt));
    return order < 0 || (order == 0 && (a.second.entry & ~kRecorded) < (b.second.entry & ~kRecorded));
  });
  // Names that differ in their keys differ.
  bool sameKeys = false;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    first[i] = keyed[i].second;
    sameKeys = sameKeys || (i != 0 && keyed[i].first == keyed[i - 1].first);
  }
  return sameKeys;
}

CF_OutDirectory::SortedNames::SortedNames(const CF_OutDirectory& directory) : m_refs(directory.m_entries.Size()) {
  // By hash, one hash's names in entry order. The references are dealt out
  // straight from the entries, in entry order, by the top 11 bits of their
  // hashes; each part is then sorted by the rest of its hash on its own,
  // with room for the largest part only (names share their ends, so the
  // hashes' top bits are far from even, but no part is the whole table).
  constexpr int kTopShift = 21;
  constexpr std::uint32_t kParts = 1u << (32 - kTopShift);
  std::vector<std::uint32_t> starts(kParts + 1, 0);
  directory.m_entries.ForEach([&](const Entry& stream, std::size_t) { ++starts[(stream.hash >> kTopShift) + 1]; });
  for (std::uint32_t part = 1; part <= kParts; ++part) starts[part] += starts[part - 1];
  {
    std::vector<std::uint32_t> places(starts.begin(), starts.end() - 1);
    directory.m_entries.ForEach([&](const Entry& stream, std::size_t at) {
      m_refs[places[stream.hash >> kTopShift]++] = {
          stream.hash, static_cast<std::uint32_t>(at) | (stream.mode != kNotRecorded ? kRecorded : 0),
          stream.nameAt};
    });
  }
  std::size_t largest = 0;
  for (std::uint32_t part = 0; part < kParts; ++part) {
    const std::size_t size = starts[part + 1] - starts[part];
    if (size > kSmallPart) largest = std::max(largest, size);
  }
  if (largest != 0) {
    // Parts too large for a comparison sort: two stable passes over the
    // hash's lower 21 bits, into the spare room and back.
    constexpr int kLowBits = 11;
    constexpr std::uint32_t kLow = 1u << kLowBits;
    constexpr std::uint32_t kMiddle = 1u << (kTopShift - kLowBits);
    LargeArray<Ref> spare(largest);
    std::vector<std::uint32_t> low(kLow + 1);
    std::vector<std::uint32_t> middle(kMiddle + 1);
    for (std::uint32_t part = 0; part < kParts; ++part) {
      Ref* const first = m_refs.begin() + starts[part];
      const std::size_t size = starts[part + 1] - starts[part];
      if (size <= kSmallPart) continue;
      std::fill(low.begin(), low.end(), 0);
      std::fill(middle.begin(), middle.end(), 0);
      for (std::size_t i = 0; i < size; ++i) {
        ++low[(first[i].hash & (kLow - 1)) + 1];
        ++middle[((first[i].hash >> kLowBits) & (kMiddle - 1)) + 1];
      }
      for (std::uint32_t d = 1; d <= kLow; ++d) low[d] += low[d - 1];
      for (std::uint32_t d = 1; d <= kMiddle; ++d) middle[d] += middle[d - 1];
      for (std::size_t i = 0; i < size; ++i) spare[low[first[i].hash & (kLow - 1)]++] = first[i];
      for (std::size_t i = 0; i < size; ++i) first[middle[(spare[i].hash >> kLowBits) & (kMiddle - 1)]++] = spare[i];
    }
  }
  for (std::uint32_t part = 0; part < kParts; ++part) {
    const std::size_t size = starts[part + 1] - starts[part];
    if (size < 2 || size > kSmallPart) continue;
    Ref* const first = m_refs.begin() + starts[part];
    // Entries are unique: (hash, entry) orders a part as the stable passes do.
    std::sort(first, first + size, [](const Ref& a, const Ref& b) {
      return a.hash != b.hash ? a.hash < b.hash : (a.entry & ~kRecorded) < (b.entry & ~kRecorded);
    });
  }

  const auto name = [&](const Ref& ref) { return directory.m_names.At(ref.nameAt); };
  const auto entryOf = [](const Ref& ref) { return ref.entry & ~kRecorded; };
  std::vector<std::pair<std::uint64_t, Ref>> keyed;
  Ref* const last = m_refs.end();
  // Names of one hash by name; one name's entries stay in entry order.
  for (Ref* group = m_refs.begin(); group < last;) {
    Ref* end = group + 1;
    while (end < last && end->hash == group->hash) ++end;
    if (end - group > 1 && SortGroup(directory, group, end, keyed)) {
      std::uint32_t runFirst = entryOf(*group);
      for (const Ref* at = group + 1; at < end; ++at) {
        if (name(*at) != name(at[-1])) {
          runFirst = entryOf(*at);
          continue;
        }
        // The run's first entry, the smallest, came first.
        if (m_later.empty() || m_later.back().second != runFirst) m_shared.push_back(runFirst);
        m_shared.push_back(entryOf(*at));
        m_later.emplace_back(entryOf(*at), runFirst);
      }
    }
    group = end;
  }
  std::sort(m_later.begin(), m_later.end());
  std::sort(m_shared.begin(), m_shared.end());
  m_shared.erase(std::unique(m_shared.begin(), m_shared.end()), m_shared.end());
}

CF_OutDirectory::SortedNames CF_OutDirectory::SortNames() const { return SortedNames(*this); }

std::uint32_t CF_OutDirectory::Write(CF_Writer& writer) const {
  const std::size_t count = m_entries.Size();
  const SortedNames sorted = SortNames();

  TailWriter out(writer);
  // Names entered once each: a name's id is its entry's number.
  const auto listNamesEnteredOnce = [&] {
    for (const SortedNames::Ref* ref = sorted.begin(); ref != sorted.end(); ++ref) {
      if (sorted.end() - ref > kAhead) m_names.Prefetch(ref[kAhead].nameAt);
      if ((ref->entry & SortedNames::kRecorded) != 0) out.Name(m_names.At(ref->nameAt), ref->entry & ~SortedNames::kRecorded);
    }
    out.Flush();
  };
  // Where every name was entered once and every index is 0, each recorded
  // entry makes one record, in entry order, and lists its name: nothing to
  // gather first.
  if (m_indexes.empty() && sorted.LaterEntries().empty()) {
    std::uint32_t records = 0;
    m_entries.ForEach([&](const Entry& stream, std::size_t entry) {
      if (stream.mode == kNotRecorded) return;
      out.Record(static_cast<std::uint32_t>(entry), 0, stream.mode, stream.pieceListOffset);
      ++records;
    });
    out.U32(records);
    listNamesEnteredOnce();
    return records;
  }

  // The records of shared names and of indexes other than 0, sorted; of
  // records under one key, the last finished stays. The rest come in
  // entry order, which is their names' id order.
  struct Other {
    std::int32_t index;
    std::uint32_t id;
    std::uint32_t entry;
  };
  std::vector<Other> others;
  std::uint32_t usedNames = 0;
  std::vector<std::uint32_t> usedShared;
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const Entry& stream = m_entries[entry];
    if (stream.mode == kNotRecorded) continue;
    const bool shared = sorted.Shared(entry);
    if (shared || stream.indexed) others.push_back({Index(entry), sorted.Id(entry), entry});
    if (shared) {
      usedShared.push_back(sorted.Id(entry));
    } else {
      ++usedNames;
    }
  }
  std::sort(others.begin(), others.end(), [this](const Other& a, const Other& b) {
    return std::tie(a.index, a.id, m_entries[a.entry].pieceListOffset) <
           std::tie(b.index, b.id, m_entries[b.entry].pieceListOffset);
  });
  const auto kept = std::unique(others.rbegin(), others.rend(),
                                [](const Other& a, const Other& b) { return a.index == b.index && a.id == b.id; });
  others.erase(others.begin(), kept.base());
  std::sort(usedShared.begin(), usedShared.end());
  usedShared.erase(std::unique(usedShared.begin(), usedShared.end()), usedShared.end());
  usedNames += static_cast<std::uint32_t>(usedShared.size());

  std::uint32_t records = 0;
  const auto put = [&](std::uint32_t id, std::int32_t index, std::uint32_t entry) {
    const Entry& stream = m_entries[entry];
    out.Record(id, index, stream.mode, stream.pieceListOffset);
    ++records;
  };
  auto other = others.begin();
  for (; other != others.end() && other->index < 0; ++other) put(other->id, other->index, other->entry);
  std::uint32_t laterBefore = 0;
  auto later = sorted.LaterEntries().begin();
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    for (; later != sorted.LaterEntries().end() && later->first < entry; ++later) ++laterBefore;
    const Entry& stream = m_entries[entry];
    if (stream.mode == kNotRecorded || stream.indexed || sorted.Shared(entry)) continue;
    const std::uint32_t id = entry - laterBefore;
    for (; other != others.end() && other->index == 0 && other->id < id; ++other) put(other->id, 0, other->entry);
    put(id, 0, entry);
  }
  for (; other != others.end(); ++other) put(other->id, other->index, other->entry);

  out.U32(usedNames);
  if (sorted.LaterEntries().empty()) {
    listNamesEnteredOnce();
    return records;
  }
  for (const SortedNames::Ref* ref = sorted.begin(); ref != sorted.end(); ++ref) {
    // Names lie in random order: fetched ahead.
    if (sorted.end() - ref > kAhead) m_names.Prefetch(ref[kAhead].nameAt);
    const std::uint32_t entry = ref->entry & ~SortedNames::kRecorded;
    if (!sorted.LaterEntries().empty() && sorted.Later(entry)) continue;
    const std::uint32_t id = sorted.Id(entry);
    const bool used = sorted.Shared(entry) ? std::binary_search(usedShared.begin(), usedShared.end(), id)
                                           : (ref->entry & SortedNames::kRecorded) != 0;
    if (!used) continue;
    out.Name(m_names.At(ref->nameAt), id);
  }
  out.Flush();
  return records;
}

}  // namespace kvl
