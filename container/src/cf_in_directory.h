// Internal to the container library: the directory and name table of a code
// file being read, which find a stream's entry by its name and index. Two
// forms: one for the name tables this library writes (sorted, ids given in
// order), which keeps the names in id order and finds most names next to
// the one found before, since readers mostly open streams in about the
// order they were written; and one for any other table (the older layout
// included), which indexes every name by a hash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "cf_reader.h"
#include "kvl/failure_report.h"

namespace kvl {

class CF_InDirectory {
 public:
  virtual ~CF_InDirectory() = default;
  // The entry of (name, index); false when there is none.
  virtual bool Find(std::string_view name, std::int32_t index, CF_StreamEntry& entry) = 0;
  // Every entry whose id has a name, in (index, id) order, until `receive`
  // returns false; false then.
  virtual bool Enumerate(const std::function<bool(std::string_view, std::int32_t)>& receive) const = 0;
  // False when no name ends with `suffix`; true when one may.
  virtual bool MayHoldNameEnding(std::string_view /*suffix*/) const { return true; }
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

// A record's mode must be one a stream is stored in.
inline void RequireStoredMode(std::uint8_t mode) {
  if (mode != CF_Raw && mode != CF_Deflated) Error(CF_ErrorShortRead);
}

// Calls `take` (name id, index, entry) with each directory record of the
// current layout, read in blocks; a record of an unknown mode raises
// CF_ErrorShortRead.
template <typename Take>
void ForEachRecord(const CF_StreamReader& read, const CF_TablesPlace& place, Take&& take) {
  constexpr std::uint32_t kRecordsPerBlock = 4096;
  std::vector<unsigned char> block(std::size_t{kRecordsPerBlock} * codefile::kRecordBytes);
  for (std::uint32_t done = 0; done < place.records;) {
    const std::uint32_t count = std::min(place.records - done, kRecordsPerBlock);
    read(block.data(), count * codefile::kRecordBytes, place.directoryOffset + done * codefile::kRecordBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
      const unsigned char* bytes = block.data() + i * codefile::kRecordBytes;
      RequireStoredMode(bytes[8]);
      take(le::Load32(bytes), static_cast<std::int32_t>(le::Load32(bytes + 4)),
           CF_StreamEntry{bytes[8], le::Load32(bytes + 9)});
    }
    done += count;
  }
}

struct CF_NameTableScan;

// The directory of a file in the current layout. Damage raises
// CF_ErrorShortRead: a name table that is cut, runs on, lists names out of
// order or twice, or an id twice; a record under a key met before, of an
// unknown mode, or whose id the table does not name; a name no record
// uses.
std::unique_ptr<CF_InDirectory> ReadDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);
// The same for the older layout, whose records hold their names.
std::unique_ptr<CF_InDirectory> ReadOldDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);

// The two forms; ReadDirectory tries the first, then the second. The
// ordered one serves ids about as many as the names: it reads the table
// once as it builds, and gives null (having read nothing it keeps) for ids
// too sparse. The hashed one serves any table, over a scan of it.
std::unique_ptr<CF_InDirectory> ReadOrderedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place);
std::unique_ptr<CF_InDirectory> ReadHashedDirectory(const CF_StreamReader& read, const CF_TablesPlace& place,
                                                    CF_NameTableScan scan);

}  // namespace kvl
