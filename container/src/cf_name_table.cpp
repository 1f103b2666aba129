/*
 * Finds and scans the name table that follows the directory records. ReadNameTablePlace reads the
 * count word after the records and bounds it. ScanNameTable feeds every entry through
 * ForEachBatch, keeping each name's length and the largest id, and checks the order across batches
 * with one CF_NameOrder.
 */
#include "cf_name_table.h"

#include "code_file_format.h"

namespace kvl {

CF_NameTablePlace ReadNameTablePlace(const CF_StreamReader& read, const CF_TablesPlace& place) {
  // Requires directoryOffset <= size, or the subtraction wraps; dividing keeps records *
  // kRecordBytes from overflowing.
  if (place.records > (place.size - place.directoryOffset) / codefile::kRecordBytes) Error(CF_ErrorShortRead);
  const std::uint32_t namesOffset = place.directoryOffset + place.records * codefile::kRecordBytes;
  if (place.size - namesOffset < 4) Error(CF_ErrorShortRead);
  unsigned char number[4];
  read(number, 4, namesOffset);
  const CF_NameTablePlace table{namesOffset + 4, le::Load32(number)};
  // No entry is shorter than its length and id.
  if (table.count > (place.size - table.begin) / 6) Error(CF_ErrorShortRead);
  return table;
}

CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place) {
  const CF_NameTablePlace table = ReadNameTablePlace(read, place);
  CF_NameTableScan scan;
  scan.begin = table.begin;
  // One length per entry, indexed by entry number first + j.
  scan.lengths = LargeArray<std::uint16_t>(table.count);
  CF_NameOrder order;
  std::array<std::uint32_t, nametable::kBatch> hashes;
  nametable::ForEachBatch(read, table.begin, place.size, table.count,
                          [&](std::uint32_t first, std::span<const std::string_view> names,
                              std::span<const std::uint32_t> ids) {
                            for (std::size_t j = 0; j < names.size(); ++j) {
                              // The cast loses nothing, since the table stores lengths in 16 bits.
                              scan.lengths[first + j] = static_cast<std::uint16_t>(names[j].size());
                              scan.maxId = std::max(scan.maxId, ids[j]);
                            }
                            codefile::CodeFileNameHashes(names.data(), hashes.data(), names.size());
                            // CF_NameOrder keeps the last hash and name of each batch, so the
                            // order is also checked across batch boundaries.
                            order.Check(names, hashes.data());
                          });
  scan.count = table.count;
  return scan;
}

}  // namespace kvl
