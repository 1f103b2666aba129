#include "cf_out_directory.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "byte_order.h"
#include "cf_writer.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

namespace {

// The tables go out in blocks of this size.
constexpr std::size_t kTailBlock = 64 * 1024;

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Positions a pass in random order fetches ahead.
constexpr std::size_t kAhead = 48;
// Values of a 16-bit digit.
constexpr std::size_t kRadix = 0x10000;

class TailWriter {
 public:
  explicit TailWriter(CF_Writer& writer) : m_writer(writer) { m_block.reserve(kTailBlock); }

  void Bytes(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
      const std::size_t piece = std::min(length, kTailBlock - m_block.size());
      m_block.insert(m_block.end(), bytes, bytes + piece);
      bytes += piece;
      length -= piece;
      if (m_block.size() == kTailBlock) Flush();
    }
  }
  void U16(std::uint16_t value) {
    unsigned char bytes[2];
    le::Store16(bytes, value);
    Bytes(bytes, 2);
  }
  void U32(std::uint32_t value) {
    unsigned char bytes[4];
    le::Store32(bytes, value);
    Bytes(bytes, 4);
  }
  void Record(std::uint32_t nameId, std::int32_t index, std::uint8_t mode, std::uint32_t pieceListOffset) {
    unsigned char bytes[codefile::kRecordBytes];
    le::Store32(bytes, nameId);
    le::Store32(bytes + 4, static_cast<std::uint32_t>(index));
    bytes[8] = mode;
    le::Store32(bytes + 9, pieceListOffset);
    Bytes(bytes, sizeof bytes);
  }
  void Flush() {
    m_writer.Write(m_block.data(), static_cast<std::uint32_t>(m_block.size()));
    m_block.clear();
  }

 private:
  CF_Writer& m_writer;
  std::vector<unsigned char> m_block;
};

}  // namespace

std::uint32_t CF_OutDirectory::Enter(std::string_view name, std::int32_t index) {
  if (m_entries.Size() >= kNone) Error(OLE_ErrorOutOfMemory);
  const std::uint64_t at = m_names.Append(name);
  if (at > kNone) Error(OLE_ErrorOutOfMemory);
  const auto entry = static_cast<std::uint32_t>(m_entries.Size());
  m_entries.PushBack({static_cast<std::uint32_t>(at), 0, kNotRecorded, index != 0});
  if (index != 0) m_indexes.emplace_back(entry, index);
  return entry;
}

std::int32_t CF_OutDirectory::Index(std::uint32_t entry) const {
  if (!m_entries[entry].indexed) return 0;
  const auto found = std::lower_bound(m_indexes.begin(), m_indexes.end(), std::pair(entry, INT32_MIN));
  return found->second;
}

void CF_OutDirectory::Record(std::uint32_t entry, std::uint8_t mode, std::uint32_t pieceListOffset) {
  Entry& recorded = m_entries[entry];
  recorded.mode = mode;
  recorded.pieceListOffset = pieceListOffset;
}

struct CF_OutDirectory::Sorted {
  explicit Sorted(std::size_t count) : keys(count), repeated(count) {}
  // (CodeFileNameHash << 32 | entry), in name-table order.
  LargeArray<std::uint64_t> keys;
  // By position in that order: the name is the one before it again.
  std::vector<bool> repeated;
};

CF_OutDirectory::Sorted CF_OutDirectory::SortNames() const {
  const std::size_t count = m_entries.Size();
  Sorted sorted(count);
  {
    // By hash, keeping entry order within one hash: a radix sort in two
    // passes of 16 bits, through a second array.
    LargeArray<std::uint64_t> unsorted(count);
    std::vector<std::uint32_t> low(kRadix + 1, 0);
    std::vector<std::uint32_t> high(kRadix + 1, 0);
    for (std::size_t entry = 0; entry < count; ++entry) {
      const std::uint32_t hash = CodeFileNameHash(Name(static_cast<std::uint32_t>(entry)));
      unsorted[entry] = std::uint64_t{hash} << 32 | entry;
      ++low[(hash & 0xFFFF) + 1];
      ++high[(hash >> 16) + 1];
    }
    for (std::size_t digit = 1; digit <= kRadix; ++digit) {
      low[digit] += low[digit - 1];
      high[digit] += high[digit - 1];
    }
    for (const std::uint64_t key : unsorted) sorted.keys[low[(key >> 32) & 0xFFFF]++] = key;
    for (const std::uint64_t key : sorted.keys) unsorted[high[key >> 48]++] = key;
    std::copy(unsorted.begin(), unsorted.end(), sorted.keys.begin());
  }

  // Names of one hash by name, then one name's entries in entry order. The
  // names lie in random order: they are fetched ahead. Within a group they
  // mostly share a long beginning, so each is compared first by the eight
  // bytes after what all share.
  const auto entryAt = [&](std::size_t at) { return static_cast<std::uint32_t>(sorted.keys[at]); };
  struct Member {
    std::uint64_t next;  // the eight bytes, big-endian, zeros past the end
    std::uint32_t entry;
  };
  std::vector<Member> members;
  std::size_t fetched = 0;
  for (std::size_t group = 0; group < count;) {
    std::size_t end = group + 1;
    while (end < count && sorted.keys[end] >> 32 == sorted.keys[group] >> 32) ++end;
    for (; fetched < std::min(count, end + kAhead); ++fetched) {
      if (fetched + kAhead < count) PrefetchEntry(entryAt(fetched + kAhead));
      PrefetchName(entryAt(fetched));
    }
    if (end - group > 1) {
      const std::string_view firstName = Name(entryAt(group));
      std::size_t shared = firstName.size();
      for (std::size_t at = group + 1; at < end; ++at) {
        const std::string_view other = Name(entryAt(at));
        shared = std::min(shared, other.size());
        shared = static_cast<std::size_t>(
            std::mismatch(firstName.begin(), firstName.begin() + shared, other.begin()).first - firstName.begin());
      }
      members.clear();
      for (std::size_t at = group; at < end; ++at) {
        const std::string_view name = Name(entryAt(at));
        std::uint64_t next = 0;
        for (std::size_t i = 0; i < 8; ++i) {
          next = next << 8 | (shared + i < name.size() ? static_cast<unsigned char>(name[shared + i]) : 0u);
        }
        members.push_back({next, entryAt(at)});
      }
      // Names hold no NUL byte, so a zero past the end orders a name before
      // any longer one it begins.
      const auto before = [this](const Member& a, const Member& b) {
        if (a.next != b.next) return a.next < b.next;
        const int order = Name(a.entry).compare(Name(b.entry));
        return order < 0 || (order == 0 && a.entry < b.entry);
      };
      std::sort(members.begin(), members.end(), before);
      for (std::size_t at = group; at < end; ++at) {
        const Member& member = members[at - group];
        sorted.keys[at] = (sorted.keys[at] & 0xFFFFFFFF00000000ull) | member.entry;
        sorted.repeated[at] = at > group && members[at - group - 1].next == member.next &&
                              Name(members[at - group - 1].entry) == Name(member.entry);
      }
    }
    group = end;
  }
  return sorted;
}

std::uint32_t CF_OutDirectory::Write(CF_Writer& writer) const {
  const std::size_t count = m_entries.Size();
  const Sorted sorted = SortNames();
  const auto entryAt = [&](std::size_t at) { return static_cast<std::uint32_t>(sorted.keys[at]); };

  // Name ids: each name's first entry leads its run in the sorted order,
  // and ids go to names in the order of their first entries. A name with
  // several entries is shared.
  LargeArray<std::uint32_t> ids(count);
  std::vector<bool> shared(count);
  std::uint32_t first = 0;
  for (std::size_t at = 0; at < count; ++at) {
    const std::uint32_t entry = entryAt(at);
    if (!sorted.repeated[at]) {
      first = entry;
    } else {
      shared[entry] = true;
      shared[first] = true;
    }
    ids[entry] = first;
  }
  std::uint32_t names = 0;
  for (std::size_t entry = 0; entry < count; ++entry) ids[entry] = ids[entry] == entry ? names++ : ids[ids[entry]];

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
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const Entry& stream = m_entries[entry];
    if (stream.mode == kNotRecorded) continue;
    if (shared[entry] || stream.indexed) {
      others.push_back({Index(entry), ids[entry], entry});
    }
    if (!shared[entry]) ++usedNames;
  }
  std::sort(others.begin(), others.end(), [this](const Other& a, const Other& b) {
    return std::tie(a.index, a.id, m_entries[a.entry].pieceListOffset) <
           std::tie(b.index, b.id, m_entries[b.entry].pieceListOffset);
  });
  const auto kept = std::unique(others.rbegin(), others.rend(),
                                [](const Other& a, const Other& b) { return a.index == b.index && a.id == b.id; });
  others.erase(others.begin(), kept.base());
  // Shared names with a record.
  std::vector<std::uint32_t> usedShared;
  for (const Other& other : others) {
    if (shared[other.entry]) usedShared.push_back(other.id);
  }
  std::sort(usedShared.begin(), usedShared.end());
  usedShared.erase(std::unique(usedShared.begin(), usedShared.end()), usedShared.end());
  usedNames += static_cast<std::uint32_t>(usedShared.size());

  TailWriter out(writer);
  std::uint32_t records = 0;
  const auto put = [&](std::uint32_t id, std::int32_t index, std::uint32_t entry) {
    const Entry& stream = m_entries[entry];
    out.Record(id, index, stream.mode, stream.pieceListOffset);
    ++records;
  };
  auto other = others.begin();
  for (; other != others.end() && other->index < 0; ++other) put(other->id, other->index, other->entry);
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const Entry& stream = m_entries[entry];
    if (stream.mode == kNotRecorded || stream.indexed || shared[entry]) continue;
    for (; other != others.end() && other->index == 0 && other->id < ids[entry]; ++other)
      put(other->id, 0, other->entry);
    put(ids[entry], 0, entry);
  }
  for (; other != others.end(); ++other) put(other->id, other->index, other->entry);

  out.U32(usedNames);
  for (std::size_t at = 0; at < count; ++at) {
    // Names come in random order: fetch ahead.
    if (at + 2 * kAhead < count) PrefetchEntry(entryAt(at + 2 * kAhead));
    if (at + kAhead < count) PrefetchName(entryAt(at + kAhead));
    if (sorted.repeated[at]) continue;
    const std::uint32_t entry = entryAt(at);
    const std::uint32_t id = ids[entry];
    const bool used = shared[entry] ? std::binary_search(usedShared.begin(), usedShared.end(), id)
                                    : m_entries[entry].mode != kNotRecorded;
    if (!used) continue;
    const std::string_view name = Name(entry);
    out.U16(static_cast<std::uint16_t>(name.size()));
    out.Bytes(name.data(), name.size());
    out.U32(id);
  }
  out.Flush();
  return records;
}

}  // namespace kvl
