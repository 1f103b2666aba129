// Internal to the container library: the directory and name table of a code
// file being read, which find a stream's entry by its name and index. Two
// forms: one for the name tables this library writes (sorted, ids given in
// order), which keeps the names in id order and finds most names next to
// the one found before, since readers mostly open streams in about the
// order they were written; and one for any other table (the older layout
// included), which indexes every name by a hash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "cf_reader.h"

namespace kvl {

class CF_InDirectory {
 public:
  virtual ~CF_InDirectory() = default;
  // The entry of (name, index); false when there is none.
  virtual bool Find(std::string_view name, std::int32_t index, CF_DirectoryEntry& entry) = 0;
  // Every entry whose id has a name, in (index, id) order, until `receive`
  // returns false; false then.
  virtual bool Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const = 0;
};

// Reads `length` bytes of the code file's stream at `offset`; fewer raise
// CF_ErrorShortRead.
using CF_StreamReader = std::function<void(void* buffer, std::uint32_t length, std::uint32_t offset)>;

// Where a code file's tables lie in its stream.
struct CF_TablesPlace {
  std::uint32_t records;          // the header's record count
  std::uint32_t directoryOffset;  // where the records begin
  std::uint32_t size;             // where the stream ends
};

// The directory of a file in the current layout. Records under one key
// twice raise CF_ErrorShortRead; of names or ids listed twice, the first
// counts.
std::unique_ptr<CF_InDirectory> ReadDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);
// The same for the older layout, whose records hold their names.
std::unique_ptr<CF_InDirectory> ReadOldDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);

// The two forms; ReadDirectory picks one.
std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);
std::unique_ptr<CF_InDirectory> ReadHashedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);

}  // namespace kvl
