// Space for the streams of a new file. Every unit (sector or mini sector) a
// stream holds reads as zeros past the stream's end: fresh sectors lie past
// everything written so far, reused ones and those where a commit put the
// tables are cleared when taken, and a shrink clears the tail of the last
// unit it keeps. So growing never has to fill.
#include <algorithm>

#include "document.h"

namespace xtplatform::ole {
namespace {

// Sector numbers above this are kept for the tables written at completion,
// so that the last of them still gets a regular sector number.
constexpr std::uint32_t kMaxDataSectors = 0xF0000000;

// Room for `more` units, growing geometrically: a stream that grows by many
// writes must not copy its whole list each time.
void Reserve(std::vector<std::uint32_t>& units, std::size_t more) {
  if (units.size() + more > units.capacity()) units.reserve(std::max(units.size() + more, 2 * units.capacity()));
}

}  // namespace

HRESULT Document::AllocateSectors(std::size_t count, std::vector<std::uint32_t>& units) {
  Reserve(units, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!freeSectors_.empty()) {
      const std::uint32_t sector = freeSectors_.top();
      const HRESULT cleared = file_.WriteZerosAt(SectorOffset(sector), SectorSize());
      if (FAILED(cleared)) return cleared;
      freeSectors_.pop();
      units.push_back(sector);
    } else {
      if (nextSector_ >= kMaxDataSectors) return STG_E_DOCFILETOOLARGE;
      if (nextSector_ < staleEnd_) {
        const HRESULT cleared = file_.WriteZerosAt(SectorOffset(nextSector_), SectorSize());
        if (FAILED(cleared)) return cleared;
      }
      units.push_back(nextSector_++);
    }
  }
  return S_OK;
}

HRESULT Document::AllocateMiniSectors(std::size_t count, std::vector<std::uint32_t>& units) {
  Extent& miniStream = root_->data;
  Reserve(units, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!freeMiniSectors_.empty()) {
      const std::uint32_t miniSector = freeMiniSectors_.top();
      const auto at = MiniSectorOffset(miniSector);
      if (!at) return STG_E_DOCFILECORRUPT;
      const HRESULT cleared = file_.WriteZerosAt(*at, kMiniSectorSize);
      if (FAILED(cleared)) return cleared;
      freeMiniSectors_.pop();
      units.push_back(miniSector);
      continue;
    }
    // The mini stream grows a sector at a time; a new sector reads as zeros.
    const std::uint64_t miniStreamEnd = static_cast<std::uint64_t>(nextMiniSector_ + 1) * kMiniSectorSize;
    if (miniStreamEnd > miniStream.units.size() * static_cast<std::uint64_t>(SectorSize())) {
      const HRESULT grown = AllocateSectors(1, miniStream.units);
      if (FAILED(grown)) return grown;
    }
    miniStream.size = miniStreamEnd;
    units.push_back(nextMiniSector_++);
  }
  return S_OK;
}

void Document::FreeUnits(Extent& extent, std::size_t keep) {
  FreeList& freeList = extent.mini ? freeMiniSectors_ : freeSectors_;
  for (std::size_t i = keep; i < extent.units.size(); ++i) freeList.push(extent.units[i]);
  extent.units.resize(std::min(keep, extent.units.size()));
}

HRESULT Document::ZeroRange(const Extent& extent, std::uint64_t from, std::uint64_t to) {
  if (to <= from) return S_OK;
  return ForEachRange(extent, from, to - from,
                      [this](std::uint64_t at, std::uint64_t count) { return file_.WriteZerosAt(at, count); });
}

HRESULT Document::ResizeExtent(Extent& extent, std::uint64_t size) {
  const std::uint64_t unit = extent.mini ? kMiniSectorSize : SectorSize();
  const auto needed = static_cast<std::size_t>((size + unit - 1) / unit);
  if (needed > extent.units.size()) {
    const std::size_t more = needed - extent.units.size();
    const HRESULT result = extent.mini ? AllocateMiniSectors(more, extent.units) : AllocateSectors(more, extent.units);
    if (FAILED(result)) return result;
  } else if (size < extent.size) {
    const std::uint64_t tailEnd = std::min(extent.size, static_cast<std::uint64_t>(needed) * unit);
    const HRESULT result = ZeroRange(extent, size, tailEnd);
    if (FAILED(result)) return result;
    FreeUnits(extent, needed);
  }
  extent.size = size;
  return S_OK;
}

// Moves a stream between the mini stream and whole sectors when its size
// crosses the cutoff: the format decides where a stream lives by its size.
HRESULT Document::Relocate(Element& stream, std::uint64_t size) {
  Extent& extent = stream.data;
  // One side of the move is under the cutoff, so this is less than 4 KiB.
  std::vector<std::byte> kept(static_cast<std::size_t>(std::min(extent.size, size)));
  std::size_t got = 0;
  const HRESULT read = Read(stream, 0, kept, got);
  if (FAILED(read)) return read;
  FreeUnits(extent, 0);
  extent.mini = !extent.mini;
  extent.size = 0;
  const HRESULT grown = ResizeExtent(extent, size);
  if (FAILED(grown)) return grown;
  std::size_t taken = 0;
  return ForEachRange(extent, 0, kept.size(), [&](std::uint64_t at, std::uint64_t count) {
    const HRESULT written = file_.WriteAt(at, std::span(kept).subspan(taken, static_cast<std::size_t>(count)));
    taken += static_cast<std::size_t>(count);
    return written;
  });
}

}  // namespace xtplatform::ole
