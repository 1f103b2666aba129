// The directory of this library's code files (see cf_ordered_directory.h):
// its building as the name table is read, and the look-ups its first
// guess misses.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_order.h"
#include "cf_ordered_directory.h"
#include "flat_index.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"
#include "short_copy.h"

namespace kvl {

namespace {

// How many of the first `most` bytes of `a` and `b` are the same, read
// sixteen at a time: both may be read up to sixteen bytes past `most`.
std::uint32_t SharedBytes(const unsigned char* a, const char* b, std::uint32_t most) {
#if defined(__SSE2__)
  for (std::uint32_t same = 0; same < most; same += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + same));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + same));
    const auto differ = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
    if (differ != 0) return std::min(most, same + static_cast<std::uint32_t>(std::countr_zero(differ)));
  }
  return most;
#else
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
  while (same < most && a[same] == static_cast<unsigned char>(b[same])) ++same;
  return same;
#endif
}

}  // namespace

bool CF_OrderedDirectory::Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const {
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
    if ((m_byId[id].place & kPresent) != 0 && Named(id) && !receive(NameInto(id, name), 0)) return false;
  }
  for (; other != others.end(); ++other) {
    if (!receive(NameInto((*other)->id, name), (*other)->index)) return false;
  }
  return true;
}

std::string_view CF_OrderedDirectory::NameInto(std::uint32_t id, std::string& out) const {
  const unsigned char* record = Record(id);
  const std::uint32_t shared = record[0];
  out.assign(reinterpret_cast<const char*>(shared == 0 ? record : ReferenceRecord(id)) + 1, shared);
  out.append(reinterpret_cast<const char*>(record + 1), LengthOf(id) - shared);
  return out;
}

std::uint32_t CF_OrderedDirectory::IdAfterGuess(Steps& steps, std::string_view name) {
  if (const std::uint32_t id = m_last + steps.before; Holds(id, name)) {
    std::swap(steps.latest, steps.before);
    return id;
  }
  const std::uint32_t id = Search(name);
  if (id != kNone) steps = Steps{id - m_last, steps.latest};
  return id;
}

std::uint32_t CF_OrderedDirectory::Search(std::string_view name) const {
  const std::uint32_t hash = CodeFileNameHash(name);
  const std::uint32_t entry = TagEntry(hash, name.size());
  // The window's tags compared at once; the tags array runs a window
  // past the last id.
  const std::uint32_t from = m_last >= kBehind ? m_last - kBehind : 0;
  const std::uint32_t* const tags = &m_tags[from];
  std::uint64_t hits = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(entry));
  for (std::uint32_t k = 0; k < kWindow; k += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + k));
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    hits |= static_cast<std::uint64_t>(equal) << k;
  }
#else
  for (std::uint32_t k = 0; k < kWindow; ++k) hits |= static_cast<std::uint64_t>(tags[k] == entry) << k;
#endif
  for (; hits != 0; hits &= hits - 1) {
    const std::uint32_t id = from + static_cast<std::uint32_t>(std::countr_zero(hits));
    if (id <= m_maxId && Named(id) && NameIs(id, name)) return id;
  }
  return SearchTable(name, hash);
}

int CF_OrderedDirectory::CompareName(std::uint32_t id, std::string_view name) const {
  const unsigned char* const record = Record(id);
  const std::size_t shared = record[0];
  const std::size_t length = LengthOf(id);
  const std::size_t head = std::min(shared, name.size());
  if (head > 0) {
    if (const int order = std::memcmp(ReferenceRecord(id) + 1, name.data(), head); order != 0) return order;
  }
  if (name.size() <= shared) return length == name.size() ? 0 : 1;
  if (const int order = std::memcmp(record + 1, name.data() + shared, std::min(length, name.size()) - shared);
      order != 0) {
    return order;
  }
  return length < name.size() ? -1 : (length > name.size() ? 1 : 0);
}

std::uint32_t CF_OrderedDirectory::SearchTable(std::string_view name, std::uint32_t hash) const {
  // The table is in (CodeFileNameHash, name) order, bytes as unsigned: by
  // halves over the entries whose hashes are kept, the first of them not
  // before the name; the name, if there, is that one or one of the few
  // just before it.
  std::size_t low = 0;
  const std::uint32_t* const ids = m_inOrder.begin();
  const std::uint32_t* const samples = ids + m_tableCount;
  std::size_t high = SampleCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::uint32_t there = samples[middle];
    if (there < hash || (there == hash && CompareName(ids[middle * kSampleStep], name) < 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const std::size_t last = std::min<std::size_t>(low * kSampleStep, m_tableCount - 1);
  for (std::size_t at = low > 0 ? (low - 1) * kSampleStep + 1 : 0; at <= last; ++at) {
    if (NameIs(ids[at], name)) return ids[at];
  }
  return kNone;
}

bool CF_OrderedDirectory::MayHoldNameEnding(std::string_view suffix) const {
  if (suffix.size() < kEndBytes || static_cast<unsigned char>(suffix.back()) < kFirstPlainByte) return true;
  const EndBits end = EndOf(suffix.data() + suffix.size() - kEndBytes);
  return (m_ends[end.word] & end.bits) == end.bits;
}

bool CF_OrderedDirectory::Grow(std::uint32_t id) {
  if (id >= m_idLimit) return false;
  const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t{id} + 1, 2 * std::uint64_t{m_ids});
  const auto ids = static_cast<std::uint32_t>(std::min(m_idLimit, wanted));
  // The entries and tags of ids not named stay zero: a record of such an
  // id is damage, and a look-up passes it over.
  LargeArray<ById> byId(ids);
  LargeArray<std::uint32_t> tags(std::size_t{ids} + kWindow);
  if (m_ids > 0) {
    std::memcpy(byId.begin(), m_byId.begin(), sizeof(ById) * m_ids);
    std::memcpy(tags.begin(), m_tags.begin(), sizeof(std::uint32_t) * m_ids);
  }
  std::fill(byId.begin() + m_ids, byId.end(), ById{0, 0});
  std::fill(tags.begin() + m_ids, tags.end(), 0);
  m_byId = std::move(byId);
  m_tags = std::move(tags);
  m_references.resize((std::size_t{ids} + kGroupIds - 1) / kGroupIds, Reference{kNone, 0});
  m_ids = ids;
  return true;
}

void CF_OrderedDirectory::Take(std::uint32_t first, std::span<const std::string_view> names,
                               std::span<const std::uint32_t> ids) {
  // Each name costs a few places at random (its entry and tag by id, its
  // group's reference and the reference's record, its word of the
  // filter): they are fetched a step ahead of their use.
  for (const std::uint32_t id : ids) {
    if (id < m_ids) {
      __builtin_prefetch(&m_byId[id], 1);
      __builtin_prefetch(&m_tags[id], 1);
      __builtin_prefetch(&m_references[id / kGroupIds]);
    }
  }
  std::array<std::uint32_t, nametable::kBatch> hashes;
  codefile::CodeFileNameHashes(names.data(), hashes.data(), names.size());
  m_order.Check(names, hashes.data());
  // Names next to each other in the table's order mostly end alike (their
  // hashes keep mostly their last bytes): an end is entered once for a run
  // of them. No end entered is zero, whose last byte is not plain.
  std::array<std::uint64_t, kEndWords> ends = m_ends;
  std::uint64_t lastEnd = 0;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const std::string_view name = names[j];
    if (name.size() >= kEndBytes && static_cast<unsigned char>(name.back()) >= kFirstPlainByte) {
      if (const std::uint64_t word = EndWord(name.data() + name.size() - kEndBytes); word != lastEnd) {
        lastEnd = word;
        const EndBits end = EndOf(word);
        ends[end.word] |= end.bits;
      }
    }
    const std::uint32_t id = ids[j];
    if (id < m_ids) {
      const std::uint32_t reference = m_references[id / kGroupIds].start;
      if (reference != kNone) __builtin_prefetch(m_names.get() + reference);
    }
  }
  m_ends = ends;
  // The records are written as bytes, which may alias any member: what
  // the loop uses is held in locals, taken again after the arrays grow and
  // stored back at its end.
  ById* byIds = m_byId.begin();
  std::uint32_t* byIdTags = m_tags.begin();
  Reference* references = m_references.data();
  unsigned char* const records = m_names.get();
  std::uint32_t* const idsInOrder = m_inOrder.begin() + first;
  const std::uint32_t namesRoom = m_namesRoom;
  std::uint32_t namesEnd = m_namesEnd;
  std::uint32_t maxId = m_maxId;
  std::uint32_t room = m_ids;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const std::uint32_t id = ids[j];
    const std::string_view name = names[j];
    if (id >= room) {
      m_namesEnd = namesEnd;
      m_maxId = maxId;
      if (!Grow(id)) {
        m_ids = 0;
        return;
      }
      byIds = m_byId.begin();
      byIdTags = m_tags.begin();
      references = m_references.data();
      room = m_ids;
    }
    const auto length = static_cast<std::uint32_t>(name.size());
    Reference& reference = references[id / kGroupIds];
    std::uint32_t shared = 0;
    if (reference.start == kNone) {
      reference = Reference{namesEnd, std::min(length, kMostShared)};
    } else {
      shared = SharedBytes(records + reference.start + 1, name.data(), std::min(reference.most, length));
    }
    // Records past the room of the entries counted: the count is more than
    // the table holds.
    if (1 + length - shared > namesRoom - namesEnd) Error(CF_ErrorShortRead);
    unsigned char* const record = records + namesEnd;
    record[0] = static_cast<unsigned char>(shared);
    CopyShort(record + 1, name.data() + shared, length - shared);
    // The piece list's offset stays zero until a record sets it.
    byIds[id].place = namesEnd | kNamed;
    namesEnd += 1 + length - shared;
    byIdTags[id] = TagEntry(hashes[j], length);
    idsInOrder[j] = id;
    maxId = std::max(maxId, id);
  }
  for (std::uint32_t at = (first + kSampleStep - 1) / kSampleStep * kSampleStep; at - first < names.size();
       at += kSampleStep) {
    m_inOrder[m_tableCount + at / kSampleStep] = hashes[at - first];
  }
  m_namesEnd = namesEnd;
  m_maxId = maxId;
}

bool CF_OrderedDirectory::Read(const CF_StreamReader& read, const CF_TablesPlace& place) {
  const CF_NameTablePlace table = ReadNameTablePlace(read, place);
  if (table.count == 0) return false;
  // A record's place has kPlaceBits bits: the names of a larger table are
  // left to the hashed directory.
  if (place.size - table.begin - 5 * table.count >= kPlaceMask) return false;
  m_tableCount = table.count;
  // Room for as many ids as names, the most a table of this library
  // uses; more as they come, up to DenseIdLimit and kMostIds.
  m_idLimit = std::min<std::uint64_t>(DenseIdLimit(table.count), kMostIds);
  if (table.count > m_idLimit) return false;
  Grow(table.count - 1);
  m_inOrder = LargeArray<std::uint32_t>(std::size_t{table.count} + SampleCount());
  // Each record takes at most a byte more than its name, and its entry
  // five more than that: room for the table's bytes less five an entry.
  const std::uint32_t tableBytes = place.size - table.begin;
  m_namesRoom = tableBytes - 5 * table.count;
  // Sixteen bytes more: a reference's record is read sixteen bytes at a
  // time, past its end.
  m_names = AllocateBlocks(std::size_t{m_namesRoom} + 1 + 16);
  nametable::ForEachBatch(read, table.begin, place.size, table.count,
                          [&](std::uint32_t first, std::span<const std::string_view> names,
                              std::span<const std::uint32_t> ids) {
                            // Past an id too sparse, the table is only read through.
                            if (m_ids != 0) Take(first, names, ids);
                          });
  if (m_ids == 0) return false;

  // The records: one per key, each of a named id. The ids they use are
  // counted as they are first met. Most are the first record of an id,
  // of index 0: their entry's place and flags are read and written once.
  std::uint32_t used = 0;
  ById* const byIds = m_byId.begin();
  const std::uint32_t maxId = m_maxId;
  ForEachRecord(read, place, [&](std::uint32_t id, std::int32_t index, const CF_StreamEntry& entry) {
    if (id <= maxId && index == 0) {
      ById& byId = byIds[id];
      if (const std::uint32_t place = byId.place; (place & (kNamed | kPresent | kUsed)) == kNamed) {
        byId = ById{place | kUsed | kPresent | (entry.mode == CF_Deflated ? kDeflated : 0), entry.pieceListOffset};
        ++used;
        return;
      }
    }
    used += TakeRecord(id, index, entry.mode, entry.pieceListOffset);
  });
  // Every name is there for a record, each entry of the table naming an
  // id of its own: an id named twice leaves fewer ids named than entries,
  // and the count of ids used falls short.
  if (used != m_tableCount) Error(CF_ErrorShortRead);
  return true;
}

std::uint32_t CF_OrderedDirectory::TakeRecord(std::uint32_t id, std::int32_t index, std::uint8_t mode,
                                              std::uint32_t pieceListOffset) {
  const CF_StreamEntry entry{mode, pieceListOffset};
  if (id > m_maxId) Error(CF_ErrorShortRead);
  ById& byId = m_byId[id];
  const std::uint32_t place = byId.place;
  if ((place & kNamed) == 0) Error(CF_ErrorShortRead);
  const std::uint32_t first = (place & kUsed) == 0 ? 1 : 0;
  if (index == 0) {
    if ((place & kPresent) != 0) Error(CF_ErrorShortRead);
    byId.pieceListOffset = entry.pieceListOffset;
    byId.place = place | kUsed | kPresent | (entry.mode == CF_Deflated ? kDeflated : 0);
    return first;
  }
  byId.place = place | kUsed;
  const std::uint32_t hash = HashPair(id, static_cast<std::uint32_t>(index));
  if (m_others.Find(hash, [&](std::uint32_t at) {
        return m_otherRecords[at].id == id && m_otherRecords[at].index == index;
      }) != FlatIndex::kAbsent) {
    Error(CF_ErrorShortRead);
  }
  m_others.Add(hash, static_cast<std::uint32_t>(m_otherRecords.size()));
  m_otherRecords.push_back({id, index, entry});
  return first;
}

std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place) {
  auto directory = std::make_unique<CF_OrderedDirectory>();
  if (!directory->Read(read, place)) return nullptr;
  return directory;
}

}  // namespace kvl
