/*
 * Keeps one compound file's state for all of its handles. Reading maps a stream's chain through
 * the loaded FAT or mini FAT, and writing places units as streams grow. Read and Write both turn
 * stream offsets into file ranges through ForEachRange, which merges adjacent pieces into single
 * file calls. Every change first passes BeginChange, which blanks the header of a completed file.
 * Failed keeps the first write error, so later changes and commits answer it.
 */
#include "document.h"

#include <algorithm>
#include <optional>

namespace xtplatform::ole {

Document::Document(NativeFile file, std::u16string path, bool writable)
    : file_(std::move(file)), path_(std::move(path)), writable_(writable) {}

std::shared_ptr<Document> Document::CreateNew(NativeFile file, std::u16string path) {
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<Document> document(new Document(std::move(file), std::move(path), true));
  document->root_ = std::make_shared<Element>(ElementKind::Root, u"Root Entry");
  return document;
}

Document::~Document() {
  // The last handle went: there is nobody left to tell of a failure, which
  // leaves the header blank. Callers that must know commit first.
  if (writable_ && SUCCEEDED(failure_) && changed_) (void)Complete();
}

HRESULT Document::Commit() {
  if (!writable_) return S_OK;
  if (FAILED(failure_)) return failure_;
  // Completes when the tree changed or the header on disk is not current; otherwise there is
  // nothing new to write.
  return changed_ || !complete_ ? Complete() : S_OK;
}

HRESULT Document::Failed(HRESULT result) {
  // Only the first failure is kept; later ones are passed back but not stored.
  if (SUCCEEDED(failure_)) failure_ = result;
  return result;
}

HRESULT Document::BeginChange() {
  if (FAILED(failure_)) return failure_;
  // Set before the header write, so it stays set even if blanking fails.
  changed_ = true;
  if (!complete_) return S_OK;
  // The header is zeroed once per completion; complete_ then turns false and later changes skip
  // this write.
  const HRESULT blanked = file_.WriteZerosAt(0, kHeaderSize);
  if (FAILED(blanked)) return Failed(blanked);
  complete_ = false;
  return S_OK;
}

std::optional<std::uint64_t> Document::MiniSectorOffset(std::uint32_t miniSector) const {
  const Extent& miniStream = root_->data;
  const std::uint64_t miniOffset = static_cast<std::uint64_t>(miniSector) * kMiniSectorSize;
  // The high bits of the byte offset pick the mini stream's sector and the low bits the place in
  // it. With 8 mini sectors per sector, mini sector 19 lies in the stream's sector at index 2, 3
  // mini sectors in.
  const std::uint64_t sectorIndex = miniOffset >> sectorShift_;
  if (sectorIndex >= miniStream.units.size()) return std::nullopt;
  // SectorOffset adds one sector, since the header fills the file's first sector-sized slot.
  return SectorOffset(miniStream.units[sectorIndex]) + (miniOffset & (SectorSize() - 1));
}

HRESULT Document::ForEachRange(const Extent& extent, std::uint64_t offset, std::uint64_t length,
                               const std::function<HRESULT(std::uint64_t, std::uint64_t)>& range) const {
  // Extents kept as runs take the faster path.
  if (!extent.runs.empty()) return ForEachRunRange(extent.runs, offset, length, range);
  const unsigned shift = extent.mini ? kMiniSectorShift : sectorShift_;
  const std::uint64_t unit = std::uint64_t{1} << shift;
  // Splits the offset into a unit index and a place within that unit. With 512-byte units, offset
  // 1300 gives index 2 and within 276.
  std::uint64_t index = offset >> shift;
  std::uint64_t within = offset & (unit - 1);
  std::uint64_t pendingStart = 0;
  std::uint64_t pendingLength = 0;
  for (; length > 0; ++index, within = 0) {
    // The stream reaches past the units its chain gave.
    if (index >= extent.units.size()) return STG_E_DOCFILECORRUPT;
    const std::uint64_t piece = std::min(unit - within, length);
    std::uint64_t fileOffset = 0;
    if (extent.mini) {
      const auto miniSector = MiniSectorOffset(extent.units[index]);
      if (!miniSector) return STG_E_DOCFILECORRUPT;
      fileOffset = *miniSector + within;
    } else {
      fileOffset = SectorOffset(extent.units[index]) + within;
    }
    // A piece that starts where the pending range ends joins it; otherwise the pending range is
    // flushed and the piece starts a new one.
    if (pendingLength > 0 && pendingStart + pendingLength == fileOffset) {
      pendingLength += piece;
    } else {
      if (pendingLength > 0) {
        const HRESULT result = range(pendingStart, pendingLength);
        if (FAILED(result)) return result;
      }
      pendingStart = fileOffset;
      pendingLength = piece;
    }
    length -= piece;
  }
  // The last range is still pending after the loop.
  return pendingLength > 0 ? range(pendingStart, pendingLength) : S_OK;
}

HRESULT Document::ForEachRunRange(const std::vector<UnitRun>& runs, std::uint64_t offset, std::uint64_t length,
                                  const std::function<HRESULT(std::uint64_t, std::uint64_t)>& range) const {
  // The same ranges as sector by sector: a run's sectors lie side by side
  // in the file, and the sectors of two runs do not. The run holding the
  // first sector is found by halves.
  const std::uint64_t unit = SectorSize();
  std::uint64_t index = offset >> sectorShift_;
  std::uint64_t within = offset & (unit - 1);
  // The first run whose `at` is past the index; the run holding the index is the one before it.
  auto run = std::upper_bound(runs.begin(), runs.end(), index,
                              [](std::uint64_t wanted, const UnitRun& each) { return wanted < each.at; });
  // A run before it: the first run starts the chain.
  --run;
  index -= run->at;
  // An index past the last run's units leaves no run, which the loop reports as corrupt.
  if (index >= run->count) run = runs.end();
  bool pending = false;
  std::uint64_t pendingStart = 0;
  std::uint64_t pendingLength = 0;
  for (; length > 0; ++run, index = 0, within = 0) {
    if (run == runs.end()) return STG_E_DOCFILECORRUPT;
    if (pending) {
      const HRESULT result = range(pendingStart, pendingLength);
      if (FAILED(result)) return result;
    }
    // Takes the rest of the run, capped by length. With 512-byte sectors, a run of 4 entered at
    // index 1 with within 100 gives 3 * 512 - 100 = 1436 bytes.
    const std::uint64_t piece = std::min((run->count - index) * unit - within, length);
    pendingStart = SectorOffset(static_cast<std::uint32_t>(run->first + index)) + within;
    pendingLength = piece;
    pending = true;
    length -= piece;
  }
  return pending ? range(pendingStart, pendingLength) : S_OK;
}

HRESULT Document::Map(Element& stream) {
  Extent& extent = stream.data;
  // Done once per stream. Writable documents lay out their own extents and never follow chains.
  if (extent.mapped || writable_) return S_OK;
  extent.mini = extent.size < kMiniStreamCutoff;
  const std::uint64_t unit = extent.mini ? kMiniSectorSize : SectorSize();
  // Rounds up: a 1000-byte stream in 512-byte units needs 2.
  const std::uint64_t count = (extent.size + unit - 1) / unit;
  const HRESULT result = extent.mini ? miniFat_.Follow(extent.start, count, extent.units)
                                     : fat_.FollowRuns(extent.start, count, extent.runs);
  // A partly followed chain is not kept.
  if (FAILED(result)) {
    extent.units.clear();
    extent.runs.clear();
    return result;
  }
  extent.mapped = true;
  return S_OK;
}

HRESULT Document::Read(const Element& stream, std::uint64_t offset, std::span<std::byte> out, std::size_t& got) {
  got = 0;
  const Extent& extent = stream.data;
  if (offset >= extent.size || out.empty()) return S_OK;
  // Clamped to the bytes left in the stream.
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), extent.size - offset));
  std::size_t filled = 0;
  const HRESULT result = ForEachRange(extent, offset, length, [&](std::uint64_t at, std::uint64_t count) {
    const HRESULT read = file_.ReadAt(at, out.subspan(filled, static_cast<std::size_t>(count)));
    // Advances only on success, so the next subspan lines up with the next range. ForEachRange
    // stops at the first failure anyway.
    if (SUCCEEDED(read)) filled += static_cast<std::size_t>(count);
    return read;
  });
  if (FAILED(result)) return result;
  // Set only once every range was read, so a failed read reports 0 bytes.
  got = length;
  return S_OK;
}

HRESULT Document::Write(Element& stream, std::uint64_t offset, std::span<const std::byte> in) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (in.empty()) return S_OK;
  // Compares against the room left rather than adding, so the sum cannot overflow.
  if (offset > kMaxStreamSize || in.size() > kMaxStreamSize - offset) return STG_E_DOCFILETOOLARGE;
  if (const HRESULT begun = BeginChange(); FAILED(begun)) return begun;
  const std::uint64_t end = offset + in.size();
  if (end > stream.data.size) {
    // Grows first, so the units the write reaches exist when ForEachRange maps them.
    const HRESULT grown = Resize(stream, end);
    if (FAILED(grown)) return grown;
  }
  std::size_t taken = 0;
  HRESULT result = ForEachRange(stream.data, offset, in.size(), [&](std::uint64_t at, std::uint64_t count) {
    const HRESULT written = file_.WriteAt(at, in.subspan(taken, static_cast<std::size_t>(count)));
    if (SUCCEEDED(written)) taken += static_cast<std::size_t>(count);
    return written;
  });
  // The rest of the stream's last unit reads as zeros already; writing the
  // zeros too lets the file take this stream's data and the next one's as
  // one piece.
  if (SUCCEEDED(result) && end == stream.data.size) {
    const std::uint64_t unit = stream.data.mini ? kMiniSectorSize : SectorSize();
    // Zeros from the end to the unit boundary: with 512-byte units, an end of 1000 zeros 1000 to
    // 1024.
    result = ZeroRange(stream.data, end, (end + unit - 1) / unit * unit);
  }
  // A failure after BeginChange is kept, so the file is no longer completed.
  return FAILED(result) ? Failed(result) : S_OK;
}

HRESULT Document::Resize(Element& stream, std::uint64_t size) {
  if (!writable_) return STG_E_ACCESSDENIED;
  if (size > kMaxStreamSize) return STG_E_DOCFILETOOLARGE;
  if (const HRESULT begun = BeginChange(); FAILED(begun)) return begun;
  const bool mini = size < kMiniStreamCutoff;
  // Crossing the cutoff moves the stream between mini sectors and sectors.
  const HRESULT result = mini == stream.data.mini ? ResizeExtent(stream.data, size) : Relocate(stream, size);
  return FAILED(result) ? Failed(result) : S_OK;
}

void Document::Discard(Element& top) {
  if (!writable_) return;
  // Discard only marks the change; it does not go through BeginChange.
  changed_ = true;
  ForEachInSubtree(top, [this](Element& element) {
    // A keep of 0 gives back every unit of the stream.
    if (element.kind == ElementKind::Stream) FreeUnits(element.data, 0);
  });
}

}  // namespace xtplatform::ole
