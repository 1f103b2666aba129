// Internal to the container library: the directory and name table of a code
// file being written. Every stream that is created (or renamed) takes an
// entry with its name and index; a finished stream records its mode and
// piece list in its entry. Names get their ids, and equal names are
// merged, only when the tables are written: one sort of the names into
// the name table's order does both, so writing a stream costs no look-up
// in a table of all names.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "chunked_store.h"
#include "code_file_format.h"
#include "large_blocks.h"

namespace kvl {

class CF_Writer;

class CF_OutDirectory {
 public:
  // A new entry for a stream under (name, index); returns its number.
  std::uint32_t Enter(std::string_view name, std::int32_t index);
  // The same for the name `prefix` + `marker` + `leaf`, whose
  // CodeFileNameHash the caller knows.
  std::uint32_t Enter(std::string_view prefix, char marker, std::string_view leaf, std::uint32_t hash,
                      std::int32_t index) {
    return Add(m_names.AppendJoined(prefix, marker, leaf), hash, index);
  }
  std::string_view Name(std::uint32_t entry) const { return m_names.At(m_entries[entry].nameAt); }
  std::int32_t Index(std::uint32_t entry) const;
  // The entry's stream is finished. Of streams finished under one key,
  // the last one finished is kept.
  void Record(std::uint32_t entry, std::uint8_t mode, std::uint32_t pieceListOffset) {
    Entry& recorded = m_entries[entry];
    recorded.mode = mode;
    recorded.pieceListOffset = pieceListOffset;
  }

  // Appends the stored tables through the writer: 13-byte directory
  // records in (index, name id) order, then the name count and the names
  // in (CodeFileNameHash, name) order. Ids are given in the order names
  // were first entered; a name is listed when a stream recorded under it.
  // Returns the number of directory records.
  std::uint32_t Write(CF_Writer& writer) const;

 private:
  static constexpr std::uint8_t kNotRecorded = 0xFF;

  // Nearly every stream has index 0; the others' indexes are kept aside.
  // Piece lists are written as streams finish, so of two streams the one
  // finished last has the higher piece-list offset.
  struct Entry {
    std::uint32_t nameAt;
    std::uint32_t hash;
    std::uint32_t pieceListOffset;
    std::uint8_t mode;
    bool indexed;
  };

  std::uint32_t Add(std::uint64_t nameAt, std::uint32_t hash, std::int32_t index) {
    // Entry numbers keep their top bit free for the sort.
    if (m_entries.Size() >= 0x80000000u || nameAt > 0xFFFFFFFFu) [[unlikely]] TooLarge();
    const auto entry = static_cast<std::uint32_t>(m_entries.Size());
    m_entries.PushBack({static_cast<std::uint32_t>(nameAt), hash, 0, kNotRecorded, index != 0});
    if (index != 0) m_indexes.emplace_back(entry, index);
    return entry;
  }
  // Raises OLE_ErrorOutOfMemory: the tables would pass what they can hold.
  [[noreturn]] static void TooLarge();

  class SortedNames;
  // The entries' names in name-table order: by hash, then name, one name's
  // entries together in the order they were entered.
  SortedNames SortNames() const;

  ChunkedStrings m_names;
  ChunkedArray<Entry> m_entries;
  // (entry, index) for entries whose index is not 0, in entry order.
  std::vector<std::pair<std::uint32_t, std::int32_t>> m_indexes;
};

}  // namespace kvl
