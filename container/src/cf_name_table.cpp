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
  scan.shares = LargeArray<std::uint8_t>(count);
  // Each group's reference name, for the names of its group met after it.
  const std::uint64_t denseIds = DenseIdLimit(count);
  struct Reference {
    std::uint32_t at;  // in referenceBytes
    std::uint32_t length;
  };
  std::vector<Reference> references;
  std::string referenceBytes;
  // The last name of the batch before.
  std::string previous;
  std::array<std::string_view, nametable::kBatch> names;
  nametable::ForEachBatch(
      read, scan.begin, place.size, count,
      [&](std::uint32_t first, std::span<const nametable::NameEntry> batch) {
        // The batch's groups lie at random in the tables of references: their
        // places are fetched while the batch is hashed, then the reference
        // names they point to, all before the first is compared.
        for (std::size_t j = 0; j < batch.size(); ++j) {
          names[j] = batch[j].name;
          const std::uint32_t group = batch[j].id / kGroupIds;
          if (batch[j].id < denseIds && group < references.size()) {
            __builtin_prefetch(&references[group]);
            __builtin_prefetch(&scan.references[group]);
          }
        }
        codefile::CodeFileNameHashes(names.data(), &scan.hashes[first], batch.size());
        for (std::size_t j = 0; j < batch.size(); ++j) {
          const std::uint32_t group = batch[j].id / kGroupIds;
          if (batch[j].id < denseIds && group < references.size() && scan.references[group] != kNoName) {
            __builtin_prefetch(referenceBytes.data() + references[group].at);
          }
        }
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
          std::uint32_t shared = 0;
          if (entry.id < denseIds) {
            const std::uint32_t group = entry.id / kGroupIds;
            if (group >= references.size()) {
              references.resize(group + 1, Reference{0, 0});
              scan.references.resize(group + 1, kNoName);
            }
            if (scan.references[group] == kNoName) {
              scan.references[group] = entry.id;
              references[group] = {static_cast<std::uint32_t>(referenceBytes.size()),
                                   static_cast<std::uint32_t>(entry.name.size())};
              referenceBytes.append(entry.name);
            } else {
              const Reference reference = references[group];
              shared = SharedBytes(referenceBytes.data() + reference.at, entry.name.data(),
                                   std::min({reference.length, static_cast<std::uint32_t>(entry.name.size()),
                                             kMostShared}));
            }
          }
          scan.shares[i] = static_cast<std::uint8_t>(shared);
          scan.maxId = std::max(scan.maxId, entry.id);
          scan.nameBytes += entry.name.size();
        }
        previous.assign(batch.back().name);
      });
  scan.count = count;
  return scan;
}

}  // namespace kvl
