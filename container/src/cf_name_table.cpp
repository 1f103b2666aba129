#include "cf_name_table.h"

#include <string>

#include "code_file_format.h"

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
  scan.ids = LargeArray<std::uint32_t>(count);
  scan.hashes = LargeArray<std::uint32_t>(count);
  scan.lengths = LargeArray<std::uint16_t>(count);
  // The last name of the batch before.
  std::string previous;
  std::array<std::string_view, nametable::kBatch> names;
  nametable::ForEachBatch(
      read, scan.begin, place.size, count,
      [&](std::uint32_t first, std::span<const nametable::NameEntry> batch) {
        for (std::size_t j = 0; j < batch.size(); ++j) names[j] = batch[j].name;
        codefile::CodeFileNameHashes(names.data(), &scan.hashes[first], batch.size());
        for (std::uint32_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t i = first + j;
          const nametable::NameEntry& entry = batch[j];
          if (i > 0) {
            const std::uint32_t hash = scan.hashes[i];
            const std::uint32_t before = scan.hashes[i - 1];
            if (hash < before ||
                (hash == before && entry.name <= (j > 0 ? batch[j - 1].name : std::string_view(previous)))) {
              Error(CF_ErrorShortRead);
            }
          }
          scan.ids[i] = entry.id;
          scan.lengths[i] = static_cast<std::uint16_t>(entry.name.size());
          scan.maxId = std::max(scan.maxId, entry.id);
          scan.nameBytes += entry.name.size();
        }
        previous.assign(batch.back().name);
      });
  scan.count = count;
  return scan;
}

}  // namespace kvl
