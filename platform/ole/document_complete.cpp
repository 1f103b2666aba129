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

// The tables go to the file through a buffer of this size: a big file's
// tables are megabytes, and fresh memory costs more than the writes.
constexpr std::size_t kTableBlock = 64 * 1024;
static_assert(kTableBlock % kWriteSectorSize == 0);

// Writes whole sectors one after another from a place in the file.
class SectorWriter {
 public:
  SectorWriter(NativeFile& file, std::uint64_t offset) : file_(file), offset_(offset), block_(kTableBlock) {}

  // The next sector, to be filled before the next call.
  std::span<std::byte, kWriteSectorSize> Next() {
    if (fill_ == block_.size()) Flush();
    const std::span<std::byte, kWriteSectorSize> sector(block_.data() + fill_, kWriteSectorSize);
    fill_ += kWriteSectorSize;
    return sector;
  }

  // Writes what is left; the first failure, if any.
  HRESULT Finish() {
    Flush();
    return result_;
  }

 private:
  // After a failure nothing more is written.
  void Flush() {
    if (SUCCEEDED(result_) && fill_ > 0)
      result_ = file_.WriteAt(offset_, std::span<const std::byte>(block_.data(), fill_));
    offset_ += fill_;
    fill_ = 0;
  }

  NativeFile& file_;
  std::uint64_t offset_;
  std::vector<std::byte> block_;
  std::size_t fill_ = 0;
  HRESULT result_ = S_OK;
};

void StoreIds(SectorWriter& out, const std::vector<std::uint32_t>& ids) {
  for (std::size_t at = 0; at < ids.size(); at += kIdsPerSector) {
    const auto sector = out.Next();
    for (std::size_t i = 0; i < kIdsPerSector; ++i) StoreU32(sector, 4 * i, ids[at + i]);
  }
}

}  // namespace

HRESULT Document::Complete() {
  try {
    // The tables may move: a header from an earlier completion goes first.
    if (const HRESULT begun = BeginChange(); FAILED(begun)) return begun;
    const std::vector<DirectoryPlace> entries = LayOutDirectory(*root_);
    DirectoryEntry unused;
    unused.color = kRed;
    unused.startSector = 0;

    const std::uint32_t dataSectors = nextSector_;
    const std::uint32_t directorySectors = SectorsFor(entries.size(), kEntriesPerSector);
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

    // The tables are neighbours: they go out one after another.
    SectorWriter out(file_, SectorOffset(directoryStart));
    for (std::size_t i = 0; i < std::size_t{directorySectors} * kEntriesPerSector; i += kEntriesPerSector) {
      const auto sector = out.Next();
      for (std::size_t e = 0; e < kEntriesPerSector; ++e) {
        EncodeDirectoryEntry(i + e < entries.size() ? EntryAt(entries[i + e]) : unused,
                             sector.subspan(e * kDirectoryEntrySize).first<kDirectoryEntrySize>());
      }
    }
    StoreIds(out, miniFat);
    StoreIds(out, fat);
    Header header;
    header.fatSectorCount = fatSectors;
    header.firstDirectorySector = directoryStart;
    header.firstMiniFatSector = miniFatSectors > 0 ? miniFatStart : kEndOfChain;
    header.miniFatSectorCount = miniFatSectors;
    header.firstDifatSector = difatSectors > 0 ? difatStart : kEndOfChain;
    header.difatSectorCount = difatSectors;
    for (std::uint32_t i = 0; i < kHeaderDifatCount; ++i) header.difat[i] = i < fatSectors ? fatStart + i : kFreeSector;
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
      const auto sector = out.Next();
      for (std::uint32_t i = 0; i < kFatIdsPerDifatSector; ++i) {
        const std::uint64_t fatIndex = kHeaderDifatCount + std::uint64_t{d} * kFatIdsPerDifatSector + i;
        StoreU32(sector, 4 * i, fatIndex < fatSectors ? fatStart + static_cast<std::uint32_t>(fatIndex) : kFreeSector);
      }
      StoreU32(sector, 4 * kFatIdsPerDifatSector, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    if (const HRESULT written = out.Finish(); FAILED(written)) return Failed(written);
    // Tables of an earlier completion may reach further: they go, and the
    // sectors they held are cleared before a stream takes them.
    const std::uint32_t tablesEnd = difatStart + difatSectors;
    staleEnd_ = std::max(staleEnd_, tablesEnd);
    if (const HRESULT cut = file_.TruncateTo(SectorOffset(tablesEnd)); FAILED(cut)) return Failed(cut);

    std::array<std::byte, kHeaderSize> headerBytes{};
    EncodeHeader(header, headerBytes);
    if (const HRESULT written = file_.WriteAt(0, headerBytes); FAILED(written)) return Failed(written);
    // Completion is reported only once every byte reached the file.
    if (const HRESULT flushed = file_.Flush(); FAILED(flushed)) return Failed(flushed);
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
