// Completing a new file: the data sectors are in place; after them come the
// directory, the mini FAT, the FAT and the DIFAT, and last the header, so a
// file cut short on the way has no signature and is not taken for a
// compound file.
#include <algorithm>
#include <array>
#include <new>

#include "directory_layout.h"
#include "document.h"

namespace xtplatform::ole {
namespace {

constexpr std::uint32_t kIdsPerSector = kWriteSectorSize / 4;
constexpr std::uint32_t kEntriesPerSector = kWriteSectorSize / kDirectoryEntrySize;
// A DIFAT sector's last slot links the next DIFAT sector.
constexpr std::uint32_t kFatIdsPerDifatSector = kIdsPerSector - 1;

std::uint32_t SectorsFor(std::uint64_t count, std::uint32_t perSector) {
  return static_cast<std::uint32_t>((count + perSector - 1) / perSector);
}

// Writes a chain into an allocation table.
void Link(std::vector<std::uint32_t>& table, const std::vector<std::uint32_t>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) table[units[i]] = i + 1 < units.size() ? units[i + 1] : kEndOfChain;
}

// A chain of neighbouring sectors, or a run of sectors marked as table sectors.
void LinkRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

void MarkRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count, std::uint32_t mark) {
  for (std::uint32_t i = 0; i < count; ++i) table[first + i] = mark;
}

void StoreIds(std::span<std::byte> bytes, const std::vector<std::uint32_t>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) StoreU32(bytes, 4 * i, ids[i]);
}

}  // namespace

HRESULT Document::Complete() {
  try {
    // The tables may move: a header from an earlier completion goes first.
    if (const HRESULT begun = BeginChange(); FAILED(begun)) return begun;
    std::vector<DirectoryEntry> entries = LayOutDirectory(*root_);
    DirectoryEntry unused;
    unused.color = kRed;
    unused.startSector = 0;
    entries.resize(SectorsFor(entries.size(), kEntriesPerSector) * std::size_t{kEntriesPerSector}, unused);

    const std::uint32_t dataSectors = nextSector_;
    const auto directorySectors = static_cast<std::uint32_t>(entries.size() / kEntriesPerSector);
    const std::uint32_t miniFatSectors = SectorsFor(nextMiniSector_, kIdsPerSector);
    // The FAT covers every sector, its own and the DIFAT's included.
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    while (true) {
      const std::uint64_t total =
          std::uint64_t{dataSectors} + directorySectors + miniFatSectors + fatSectors + difatSectors;
      const std::uint32_t fat = SectorsFor(total, kIdsPerSector);
      const std::uint32_t difat =
          fat > kHeaderDifatCount ? SectorsFor(fat - kHeaderDifatCount, kFatIdsPerDifatSector) : 0;
      if (fat == fatSectors && difat == difatSectors) break;
      fatSectors = fat;
      difatSectors = difat;
    }
    const std::uint32_t directoryStart = dataSectors;
    const std::uint32_t miniFatStart = directoryStart + directorySectors;
    const std::uint32_t fatStart = miniFatStart + miniFatSectors;
    const std::uint32_t difatStart = fatStart + fatSectors;

    std::vector<std::uint32_t> fat(std::size_t{fatSectors} * kIdsPerSector, kFreeSector);
    std::vector<std::uint32_t> miniFat(std::size_t{miniFatSectors} * kIdsPerSector, kFreeSector);
    ForEachInSubtree(*root_, [&](const Element& element) {
      if (element.kind == ElementKind::Stream) Link(element.data.mini ? miniFat : fat, element.data.units);
    });
    Link(fat, root_->data.units);
    LinkRun(fat, directoryStart, directorySectors);
    LinkRun(fat, miniFatStart, miniFatSectors);
    MarkRun(fat, fatStart, fatSectors, kFatSector);
    MarkRun(fat, difatStart, difatSectors, kDifatSector);

    // The tables are neighbours, so they go out in one write.
    std::vector<std::byte> tables(std::size_t{difatStart + difatSectors - directoryStart} * kWriteSectorSize);
    const std::span<std::byte> all(tables);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EncodeDirectoryEntry(entries[i], all.subspan(i * kDirectoryEntrySize).first<kDirectoryEntrySize>());
    }
    StoreIds(all.subspan(std::size_t{miniFatStart - directoryStart} * kWriteSectorSize), miniFat);
    StoreIds(all.subspan(std::size_t{fatStart - directoryStart} * kWriteSectorSize), fat);
    Header header;
    header.fatSectorCount = fatSectors;
    header.firstDirectorySector = directoryStart;
    header.firstMiniFatSector = miniFatSectors > 0 ? miniFatStart : kEndOfChain;
    header.miniFatSectorCount = miniFatSectors;
    header.firstDifatSector = difatSectors > 0 ? difatStart : kEndOfChain;
    header.difatSectorCount = difatSectors;
    for (std::uint32_t i = 0; i < kHeaderDifatCount; ++i) header.difat[i] = i < fatSectors ? fatStart + i : kFreeSector;
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
      const auto sector = all.subspan(std::size_t{difatStart + d - directoryStart} * kWriteSectorSize, kWriteSectorSize);
      for (std::uint32_t i = 0; i < kFatIdsPerDifatSector; ++i) {
        const std::uint64_t fatIndex = kHeaderDifatCount + std::uint64_t{d} * kFatIdsPerDifatSector + i;
        StoreU32(sector, 4 * i, fatIndex < fatSectors ? fatStart + static_cast<std::uint32_t>(fatIndex) : kFreeSector);
      }
      StoreU32(sector, 4 * kFatIdsPerDifatSector, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    if (const HRESULT written = file_.WriteAt(SectorOffset(directoryStart), tables); FAILED(written)) {
      return Failed(written);
    }
    // Tables of an earlier completion may reach further: they go, and the
    // sectors they held are cleared before a stream takes them.
    const std::uint32_t tablesEnd = difatStart + difatSectors;
    staleEnd_ = std::max(staleEnd_, tablesEnd);
    if (const HRESULT cut = file_.TruncateTo(SectorOffset(tablesEnd)); FAILED(cut)) return Failed(cut);

    std::array<std::byte, kHeaderSize> headerBytes{};
    EncodeHeader(header, headerBytes);
    if (const HRESULT written = file_.WriteAt(0, headerBytes); FAILED(written)) return Failed(written);
    complete_ = true;
    changed_ = false;
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Out of memory while laying out: the header stays blank, so the file
    // is not mistaken for a complete one, and a later try may still work.
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return STG_E_UNKNOWN;
  }
}

}  // namespace xtplatform::ole
