#include "cf_name_table.h"

#include <string>

#include "kvl/failure_report.h"

namespace kvl {

CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place) {
  if (place.records > (place.size - place.directoryOffset) / codefile::kRecordBytes) Error(CF_ErrorShortRead);
  const std::uint32_t namesOffset = place.directoryOffset + place.records * codefile::kRecordBytes;
  if (place.size - namesOffset < 4) Error(CF_ErrorShortRead);
  unsigned char number[4];
  read(number, 4, namesOffset);
  CF_NameTableScan scan;
  scan.begin = namesOffset + 4;
  const std::uint32_t count = le::Load32(number);
  // No entry is shorter than its length and id.
  if (count > (place.size - scan.begin) / 6) Error(CF_ErrorShortRead);
  scan.hashes = LargeArray<std::uint32_t>(count);
  std::string previous;
  std::uint32_t taken = 0;
  const std::uint32_t end = nametable::ForEachName(
      read, scan.begin, place.size, count,
      [&](std::uint32_t i, const nametable::NameEntry& entry) {
        const std::uint32_t hash = CodeFileNameHash(entry.name);
        if (i > 0 && (hash < scan.hashes[i - 1] || (hash == scan.hashes[i - 1] && entry.name <= previous))) {
          Error(CF_ErrorShortRead);
        }
        previous.assign(entry.name);
        scan.hashes[i] = hash;
        scan.maxId = std::max(scan.maxId, entry.id);
        scan.nameBytes += entry.name.size();
        taken = i + 1;
      },
      [](std::uint32_t, const nametable::NameEntry&) {});
  // Cut inside an entry, fewer entries than counted, or bytes after them.
  if (taken != count || end != place.size) Error(CF_ErrorShortRead);
  scan.count = count;
  return scan;
}

}  // namespace kvl
