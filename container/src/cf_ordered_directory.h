// Internal to the container library: the directory of a code file in the
// current layout as this library writes it (see cf_in_directory.h), whose
// look-up the code file calls in line.
//
// It serves a code file whose name table is in its order (by
// CodeFileNameHash, then name, each name once) and whose ids are about as
// many as its names: the tables this library writes. It is built as the
// table is read, once: each name is kept front-coded in one block in the
// table's order, against the first name of its group of ids met before it
// (the names of one folder share most of their bytes), and found by id.
// Ids are given in the order streams are first created, and readers
// mostly open streams in about that order, so a name is first looked for
// at the id the same steps led to before; then among the ids next to the
// one found before, by a tag of each name kept beside it; then by halves
// over the table's order, which also tells absent ones. That order is kept
// as the ids in it and the CodeFileNameHash of every fourth (five bytes a
// name, written front to back as the table is read): readers come to the
// last try for a few look-ups in a hundred.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cf_in_directory.h"
#include "cf_name_table.h"
#include "flat_index.h"
#include "large_blocks.h"

namespace kvl {

class CF_OrderedDirectory final : public CF_InDirectory {
 public:
  bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) override {
    return Lookup(name, index, entry);
  }

  // Find, for the code file's own reads without a virtual call.
  bool Lookup(std::string_view name, std::int32_t index, CF_StreamEntry& entry) {
    const std::uint32_t id = IdOf(name);
    if (id == kNone) return false;
    m_last = id;
    // Readers go on mostly forwards: the entries of the ids a few streams
    // on are fetched while this one is read, and the names of those whose
    // entries were fetched before.
    if (id + 2 * kFetchAhead <= m_maxId) {
      __builtin_prefetch(&m_tags[id + 2 * kFetchAhead]);
      __builtin_prefetch(&m_byId[id + 2 * kFetchAhead]);
      __builtin_prefetch(m_names.get() + (m_byId[id + kFetchAhead].place & kPlaceMask));
    }
    if (index == 0) {
      const ById& byId = m_byId[id];
      if ((byId.place & kPresent) == 0) return false;
      entry = {static_cast<std::uint8_t>((byId.place & kDeflated) != 0 ? CF_Deflated : CF_Raw), byId.pieceListOffset};
      return true;
    }
    const std::uint32_t found = m_others.Find(HashPair(id, static_cast<std::uint32_t>(index)), [&](std::uint32_t at) {
      return m_otherRecords[at].id == id && m_otherRecords[at].index == index;
    });
    if (found == FlatIndex::kAbsent) return false;
    entry = m_otherRecords[found].entry;
    return true;
  }

  bool Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const override;
  // By a filter of the names' last bytes, kept as the table is read.
  bool MayHoldNameEnding(std::string_view suffix) const override;

  // Builds the directory as the name table is read, then its records;
  // false when the ids are too sparse for it.
  bool Read(const CF_StreamReader& read, const CF_TablesPlace& place);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // The ids looked at around the last one found, some before it (a folder's
  // streams come before its table, which a reader opens first) and more
  // after it (up to the table of the paragraph after the one read).
  static constexpr std::uint32_t kWindow = 48;
  static constexpr std::uint32_t kBehind = 12;
  // How far past a stream found its neighbours' entries are fetched: some
  // paragraphs' worth of ids.
  static constexpr std::uint32_t kFetchAhead = 48;
  // Steps remembered from one id found to the next, by the four steps
  // before: 1 << kStepBits of them.
  static constexpr unsigned kStepBits = 8;
  // Names are front-coded against the first name of their group of this many
  // ids, as the count of leading bytes they share (one byte, at most
  // kMostShared) and the rest.
  static constexpr std::uint32_t kGroupIds = 32;
  static constexpr std::uint32_t kMostShared = 255;

  struct Other {
    std::uint32_t id;
    std::int32_t index;
    CF_StreamEntry entry;
  };

  // A named id's record in m_names: how many leading bytes its name
  // shares with its group's reference name, then the rest of its name.
  // The reference shares none.
  const unsigned char* Record(std::uint32_t id) const { return m_names.get() + (m_byId[id].place & kPlaceMask); }
  // The reference's record, for an id whose record shares bytes with it.
  const unsigned char* ReferenceRecord(std::uint32_t id) const {
    return m_names.get() + m_references[id / kGroupIds].start;
  }

  bool NameIs(std::uint32_t id, std::string_view name) const {
    const std::uint32_t length = LengthOf(id);
    if (name.size() != length) return false;
    const unsigned char* record = Record(id);
    const std::uint32_t shared = record[0];
    if (!SameBytes(name.data() + shared, record + 1, length - shared)) return false;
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
  std::string_view NameInto(std::uint32_t id, std::string& out) const;

  // Ids past this are left to the hashed directory (no table this library
  // writes comes near).
  static constexpr std::uint32_t kMostIds = (std::uint32_t{1} << 24) - 1;

  // The filter of name ends: the word and the two bits of a name's last
  // kEndBytes bytes.
  static constexpr std::size_t kEndBytes = 8;
  static constexpr std::size_t kEndWords = 16;
  static constexpr unsigned char kFirstPlainByte = 3;
  struct EndBits {
    std::size_t word;
    std::uint64_t bits;
  };
  static std::uint64_t EndWord(const char* last) {
    std::uint64_t end;
    std::memcpy(&end, last, kEndBytes);
    return end;
  }
  static EndBits EndOf(const char* last) { return EndOf(EndWord(last)); }
  static EndBits EndOf(std::uint64_t end) {
    const std::uint64_t hash = end * 0x9E3779B97F4A7C15ull;
    return {static_cast<std::size_t>(hash >> 60), std::uint64_t{1} << ((hash >> 54) & 63) |
                                                      std::uint64_t{1} << ((hash >> 48) & 63)};
  }

  std::uint32_t IdOf(std::string_view name) {
    // Readers open the streams of one paragraph, run or set after another
    // in the same order, so the steps from one id found to the next repeat:
    // the step that followed the last four steps the last time they came
    // is tried first.
    Steps& steps = m_steps[(m_history * 0x9E3779B97F4A7C15ull) >> (64 - kStepBits)];
    const std::uint32_t guess = m_last + steps.latest;
    const std::uint32_t id = Holds(guess, name) ? guess : IdAfterGuess(steps, name);
    if (id != kNone) m_history = m_history << 16 | (steps.latest & 0xFFFF);
    return id;
  }

  // Whether `id` is named `name`.
  bool Holds(std::uint32_t id, std::string_view name) const {
    return id <= m_maxId && Named(id) && NameIs(id, name);
  }

  // The steps that followed the same four steps: the latest, and the one
  // before it (paragraphs of two forms, one after the other, make two).
  struct Steps {
    std::uint32_t latest;
    std::uint32_t before;
  };
  // IdOf past its first guess: the step before, then Search; the steps
  // are updated to the step taken.
  std::uint32_t IdAfterGuess(Steps& steps, std::string_view name);

  // The id of a name, by the tags of the names around the last one found,
  // then by halves over the table's order; none for an absent name.
  std::uint32_t Search(std::string_view name) const;
  // The same by halves over the table's order alone, given the name's
  // CodeFileNameHash.
  std::uint32_t SearchTable(std::string_view name, std::uint32_t hash) const;
  // The table's entries whose hashes are kept: one in this many.
  static constexpr std::uint32_t kSampleStep = 4;
  // How the name of a named id compares with `name`, bytes as unsigned, a
  // proper prefix first: below, at or above 0.
  int CompareName(std::uint32_t id, std::string_view name) const;

  // Makes room for ids up to `id`, at most DenseIdLimit; false past it.
  bool Grow(std::uint32_t id);
  // Takes a record, of any id and index, and its entry's mode and piece
  // list: 1 when it is the first of its id, else 0; damage raises
  // CF_ErrorShortRead. Read takes the common ones in line.
  [[gnu::noinline]] std::uint32_t TakeRecord(std::uint32_t id, std::int32_t index, std::uint8_t mode,
                                             std::uint32_t pieceListOffset);
  // Takes the next batch of the table's entries, the first of them the
  // table's entry `first`.
  void Take(std::uint32_t first, std::span<const std::string_view> names, std::span<const std::uint32_t> ids);

  std::uint32_t m_maxId = 0;
  // By id, eight bytes: where the record begins in m_names, with whether
  // the id has a name, a record of index 0 and any record, and that
  // record's mode in the bits above; and that record's piece list. (The
  // name's length is kept with its tag.)
  struct ById {
    std::uint32_t place;
    std::uint32_t pieceListOffset;
  };
  static constexpr unsigned kPlaceBits = 28;
  static constexpr std::uint32_t kPlaceMask = (std::uint32_t{1} << kPlaceBits) - 1;
  static constexpr std::uint32_t kNamed = std::uint32_t{1} << kPlaceBits;
  static constexpr std::uint32_t kPresent = kNamed << 1;   // a record of index 0
  static constexpr std::uint32_t kUsed = kNamed << 2;      // any record
  static constexpr std::uint32_t kDeflated = kNamed << 3;  // the record of index 0 is deflated
  bool Named(std::uint32_t id) const { return (m_byId[id].place & kNamed) != 0; }
  // A named id's entry in m_tags: a tag of 16 bits drawn from all bits of
  // its CodeFileNameHash (which the table's order check computes for every
  // name) and its name's length, compared at once.
  static std::uint32_t TagEntry(std::uint32_t hash, std::size_t length) {
    return (hash * 0x9E3779B1u) >> 16 | static_cast<std::uint32_t>(length) << 16;
  }
  std::uint32_t LengthOf(std::uint32_t id) const { return m_tags[id] >> 16; }
  // Room for ids below m_ids.
  std::uint32_t m_ids = 0;
  std::uint64_t m_idLimit = 0;
  LargeArray<ById> m_byId{0};
  // By id, a window more: the name's TagEntry (0 for ids without one).
  LargeArray<std::uint32_t> m_tags{0};
  // The records, in the table's order, the bytes they take and the room
  // for them.
  LargeBlockPtr m_names;
  std::uint32_t m_namesEnd = 0;
  std::uint32_t m_namesRoom = 0;
  // By group of ids: where the reference name's record begins (kNone for
  // no reference yet) and how many of its bytes a name may share, kept
  // here so that neither a name's building nor its look-up goes through
  // the reference's entry by id.
  struct Reference {
    std::uint32_t start;
    std::uint32_t most;
  };
  std::vector<Reference> m_references;
  std::uint32_t m_tableCount = 0;
  CF_NameOrder m_order;
  // The ids in the table's order, then the CodeFileNameHash of every
  // kSampleStep-th of their names from the first, in one block.
  LargeArray<std::uint32_t> m_inOrder{0};
  std::size_t SampleCount() const { return (std::size_t{m_tableCount} + kSampleStep - 1) / kSampleStep; }
  // A filter of the last kEndBytes bytes of the names that end in a plain
  // byte (not in a folder marker, below kFirstPlainByte): two bits of one
  // of its words for each.
  std::array<std::uint64_t, kEndWords> m_ends{};
  // Records of other indexes.
  std::vector<Other> m_otherRecords;
  FlatIndex m_others;
  std::uint32_t m_last = 0;
  std::array<Steps, std::size_t{1} << kStepBits> m_steps{};
  // The last four steps, 16 bits each, the latest lowest.
  std::uint64_t m_history = 0;
};

}  // namespace kvl
