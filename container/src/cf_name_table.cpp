#include "cf_name_table.h"

#include <algorithm>
#include <array>

#include "code_file_format.h"
#include "kvl/failure_report.h"

namespace kvl {

namespace {

// Names hashed at a time, their steps interleaved.
constexpr std::uint32_t kHashBatch = 64;

}  // namespace

CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place) {
  if (place.records > (place.size - place.directoryOffset) / codefile::kRecordBytes) Error(CF_ErrorShortRead);
  const std::uint32_t namesOffset = place.directoryOffset + place.records * codefile::kRecordBytes;
  if (place.size - namesOffset < 4) Error(CF_ErrorShortRead);
  unsigned char number[4];
  read(number, 4, namesOffset);
  const std::uint32_t begin = namesOffset + 4;
  const std::uint32_t count = le::Load32(number);
  const std::uint32_t bytes = place.size - begin;
  // No entry is shorter than its length and id.
  if (count > bytes / 6) Error(CF_ErrorShortRead);

  CF_NameTableScan scan;
  scan.table = AllocateBlocks(std::size_t{bytes} + 1);
  read(scan.table.get(), bytes, begin);
  scan.entryAt = LargeArray<std::uint32_t>(count);
  const unsigned char* const table = scan.table.get();
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Cut inside an entry, or fewer entries than counted.
    if (bytes - at < 2) Error(CF_ErrorShortRead);
    const std::uint32_t length = le::Load16(table + at);
    if (bytes - at - 2 < length + 4) Error(CF_ErrorShortRead);
    scan.entryAt[i] = at;
    scan.maxId = std::max(scan.maxId, le::Load32(table + at + 2 + length));
    scan.nameBytes += length;
    at += 2 + length + 4;
  }
  // Bytes after the entries.
  if (at != bytes) Error(CF_ErrorShortRead);

  scan.hashes = LargeArray<std::uint32_t>(count);
  std::array<std::string_view, kHashBatch> names;
  for (std::uint32_t first = 0; first < count; first += kHashBatch) {
    const std::uint32_t batch = std::min(kHashBatch, count - first);
    for (std::uint32_t j = 0; j < batch; ++j) names[j] = scan.Name(first + j);
    codefile::CodeFileNameHashes(names.data(), &scan.hashes[first], batch);
    for (std::uint32_t j = 0; j < batch; ++j) {
      const std::uint32_t i = first + j;
      if (i == 0) continue;
      const std::uint32_t hash = scan.hashes[i];
      const std::uint32_t before = scan.hashes[i - 1];
      if (hash < before ||
          (hash == before && names[j] <= (j > 0 ? names[j - 1] : scan.Name(i - 1)))) {
        Error(CF_ErrorShortRead);
      }
    }
  }
  scan.count = count;
  return scan;
}

}  // namespace kvl
