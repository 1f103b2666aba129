// Reading an existing file. Every field is checked before it is used, every
// count is held against the sectors the file really has, so a damaged or
// hostile file gives an error code and never an allocation larger than the
// file, a crash or a hang.
#include <algorithm>
#include <array>

#include "document.h"

namespace xtplatform::ole {
namespace {

std::uint64_t UnitsFor(std::uint64_t size, std::uint64_t unit) { return (size + unit - 1) / unit; }

// The name field holds the name and its NUL; the count is in bytes.
bool NameIsValid(const DirectoryEntry& entry) {
  const std::size_t bytes = entry.nameBytes;
  if (bytes < 4 || bytes > 2 * (kMaxNameUnits + 1) || bytes % 2 != 0) return false;
  const std::size_t units = bytes / 2 - 1;
  if (entry.name[units] != 0) return false;
  return std::none_of(entry.name.begin(), entry.name.begin() + static_cast<std::ptrdiff_t>(units),
                      [](char16_t c) { return c == 0; });
}

}  // namespace

HRESULT Document::Load(NativeFile file, std::u16string path, std::shared_ptr<Document>& out) {
  std::shared_ptr<Document> document(new Document(std::move(file), std::move(path), false));
  std::vector<std::byte> directory;
  std::vector<std::uint32_t> miniFat;
  HRESULT result = document->LoadTables(directory, miniFat);
  if (SUCCEEDED(result)) result = document->LoadDirectory(directory, std::move(miniFat));
  if (FAILED(result)) return result;
  out = std::move(document);
  return S_OK;
}

HRESULT Document::ReadSectors(std::span<const std::uint32_t> sectors, std::span<std::byte> out) const {
  const std::size_t sectorSize = SectorSize();
  std::size_t i = 0;
  while (i < sectors.size()) {
    // Neighbouring sectors are read in one call.
    std::size_t run = 1;
    while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
    const HRESULT result = file_.ReadAt(SectorOffset(sectors[i]), out.subspan(i * sectorSize, run * sectorSize));
    if (FAILED(result)) return result;
    i += run;
  }
  return S_OK;
}

HRESULT Document::LoadTables(std::vector<std::byte>& directory, std::vector<std::uint32_t>& miniFat) {
  const std::uint64_t fileSize = file_.Size();
  if (fileSize < kSignature.size()) return STG_E_FILEALREADYEXISTS;
  std::array<std::byte, kHeaderSize> headerBytes{};
  HRESULT result = file_.ReadAt(0, headerBytes);
  if (FAILED(result)) return result;
  const Header header = DecodeHeader(headerBytes);
  if (!header.signatureMatches) return STG_E_FILEALREADYEXISTS;
  if (fileSize < kHeaderSize) return STG_E_INVALIDHEADER;
  if (header.majorVersion != 3 && header.majorVersion != 4) return STG_E_OLDFORMAT;
  const unsigned expectedShift = header.majorVersion == 3 ? 9 : 12;
  if (header.byteOrder != 0xFFFE || header.sectorShift != expectedShift ||
      header.miniSectorShift != kMiniSectorShift || header.miniStreamCutoff != kMiniStreamCutoff) {
    return STG_E_INVALIDHEADER;
  }
  sectorShift_ = header.sectorShift;
  version3_ = header.majorVersion == 3;
  const std::uint64_t sectorSize = SectorSize();
  // The header takes the first sector; a cut-short last sector still counts.
  const std::uint64_t sectors = fileSize > sectorSize ? UnitsFor(fileSize - sectorSize, sectorSize) : 0;
  sectorCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, kMaxRegularSector + 1ull));

  // The FAT's own sectors: the first 109 listed in the header, the others in
  // the chain of DIFAT sectors. No sector may be listed twice.
  const std::uint32_t fatSectorCount = header.fatSectorCount;
  if (fatSectorCount > sectorCount_ || header.miniFatSectorCount > sectorCount_) return STG_E_DOCFILECORRUPT;
  std::vector<bool> claimed(sectorCount_);
  const auto claim = [&](std::uint32_t sector) {
    if (sector >= sectorCount_ || claimed[sector]) return false;
    claimed[sector] = true;
    return true;
  };
  std::vector<std::uint32_t> fatSectors;
  fatSectors.reserve(fatSectorCount);
  for (std::size_t i = 0; i < std::min<std::size_t>(fatSectorCount, kHeaderDifatCount); ++i) {
    if (!claim(header.difat[i])) return STG_E_DOCFILECORRUPT;
    fatSectors.push_back(header.difat[i]);
  }
  const std::size_t idsPerDifatSector = sectorSize / 4 - 1;
  std::vector<std::byte> sector(sectorSize);
  std::uint32_t difatSector = header.firstDifatSector;
  while (fatSectors.size() < fatSectorCount) {
    if (!claim(difatSector)) return STG_E_DOCFILECORRUPT;
    result = file_.ReadAt(SectorOffset(difatSector), sector);
    if (FAILED(result)) return result;
    for (std::size_t i = 0; i < idsPerDifatSector && fatSectors.size() < fatSectorCount; ++i) {
      const std::uint32_t fatSector = LoadU32(sector, 4 * i);
      if (!claim(fatSector)) return STG_E_DOCFILECORRUPT;
      fatSectors.push_back(fatSector);
    }
    difatSector = LoadU32(sector, 4 * idsPerDifatSector);
  }

  // The FAT: no bigger than the sectors it was read from.
  std::vector<std::uint32_t> fat(fatSectors.size() * sectorSize / 4);
  result = ReadSectors(fatSectors, std::as_writable_bytes(std::span(fat)));
  if (FAILED(result)) return result;
  TableFromDisk(fat);
  fat_ = ChainTable(std::move(fat), sectorCount_);

  std::vector<std::uint32_t> chain;
  result = fat_.Follow(header.firstDirectorySector, std::nullopt, chain);
  if (FAILED(result)) return result;
  if (chain.empty()) return STG_E_DOCFILECORRUPT;
  directory.assign(chain.size() * sectorSize, std::byte{0});
  result = ReadSectors(chain, directory);
  if (FAILED(result)) return result;

  // Without a mini FAT some writers leave its start as a free mark.
  chain.clear();
  if (header.miniFatSectorCount > 0) result = fat_.Follow(header.firstMiniFatSector, std::nullopt, chain);
  if (FAILED(result)) return result;
  miniFat.assign(chain.size() * sectorSize / 4, 0);
  result = ReadSectors(chain, std::as_writable_bytes(std::span(miniFat)));
  if (FAILED(result)) return result;
  TableFromDisk(miniFat);
  return S_OK;
}

HRESULT Document::LoadDirectory(std::span<const std::byte> directory, std::vector<std::uint32_t> miniFat) {
  const std::uint64_t entryCount = directory.size() / kDirectoryEntrySize;
  const auto entryAt = [&](std::uint64_t id) {
    return DecodeDirectoryEntry(
        directory.subspan(static_cast<std::size_t>(id * kDirectoryEntrySize)).first<kDirectoryEntrySize>());
  };
  const std::uint64_t capacity = static_cast<std::uint64_t>(sectorCount_) * SectorSize();
  // Version 3 files keep only the low half of a size; some writers leave
  // garbage in the high half.
  const auto sizeOf = [&](const DirectoryEntry& entry) { return version3_ ? entry.size & 0xFFFFFFFF : entry.size; };

  const DirectoryEntry rootEntry = entryAt(0);
  if (rootEntry.type != kTypeRoot) return STG_E_DOCFILECORRUPT;
  root_ = std::make_shared<Element>(ElementKind::Root, u"Root Entry");
  root_->clsid = rootEntry.clsid;
  root_->stateBits = rootEntry.stateBits;
  Extent& miniStream = root_->data;
  miniStream.size = sizeOf(rootEntry);
  if (miniStream.size > capacity) return STG_E_DOCFILECORRUPT;
  HRESULT result = fat_.Follow(rootEntry.startSector, UnitsFor(miniStream.size, SectorSize()), miniStream.units);
  if (FAILED(result)) return result;
  miniStream.mapped = true;
  const auto miniSectors = static_cast<std::uint32_t>(miniStream.size / kMiniSectorSize);
  miniFat_ = ChainTable(std::move(miniFat), miniSectors);

  // Each storage's elements form a tree of sibling links below its child
  // link. Walked with a stack, each entry at most once: a link back to an
  // entry already seen (itself, an ancestor, a sibling) is damage.
  std::vector<bool> seen(static_cast<std::size_t>(entryCount));
  seen[0] = true;
  struct Pending {
    std::uint32_t id;
    Element* storage;
  };
  std::vector<Pending> pending;
  if (rootEntry.child != kNoEntry) pending.push_back({rootEntry.child, root_.get()});
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (next.id >= entryCount || seen[next.id]) return STG_E_DOCFILECORRUPT;
    seen[next.id] = true;
    const DirectoryEntry entry = entryAt(next.id);
    if ((entry.type != kTypeStorage && entry.type != kTypeStream) || !NameIsValid(entry)) {
      return STG_E_DOCFILECORRUPT;
    }
    const bool isStream = entry.type == kTypeStream;
    std::u16string name(entry.name.data(), entry.nameBytes / 2 - 1);
    auto element = std::make_shared<Element>(isStream ? ElementKind::Stream : ElementKind::Storage, name);
    element->clsid = entry.clsid;
    element->stateBits = entry.stateBits;
    element->parent = next.storage;
    if (isStream) {
      element->data.size = sizeOf(entry);
      element->data.start = entry.startSector;
      element->data.mini = element->data.size < kMiniStreamCutoff;
      if (element->data.size > capacity) return STG_E_DOCFILECORRUPT;
    }
    Element* const storage = isStream ? nullptr : element.get();
    const auto [where, added] = next.storage->children.try_emplace(std::move(name), std::move(element));
    if (!added) return STG_E_DOCFILECORRUPT;  // two elements of the same name
    if (entry.left != kNoEntry) pending.push_back({entry.left, next.storage});
    if (entry.right != kNoEntry) pending.push_back({entry.right, next.storage});
    if (storage && entry.child != kNoEntry) pending.push_back({entry.child, storage});
  }
  return S_OK;
}

}  // namespace xtplatform::ole
