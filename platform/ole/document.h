// Internal to the compound-file layer: one open compound file, shared by every
// handle on it. A file being read keeps its allocation tables and follows a
// stream's chain when the stream is opened. A new file is written as it grows:
// each stream's sectors (or mini sectors) are placed in the file as they are
// needed, so only the tables and the directory are held in memory, and the
// tables, the directory and last the header are written when the document goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <vector>

#include "chain_table.h"
#include "element.h"
#include "native_file.h"

namespace xtplatform::ole {

class Document {
 public:
  // A new, empty file, completed when the document goes.
  static std::shared_ptr<Document> CreateNew(NativeFile file, std::u16string path);
  // An existing file: its header, allocation tables and directory are read and
  // checked now; a stream's chain when the stream is opened.
  static HRESULT Load(NativeFile file, std::u16string path, std::shared_ptr<Document>& out);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // A new file gets its tables, directory and header here, when anything
  // changed since it was last completed, unless a write failed before: then
  // the header stays blank and no reader takes the file for a compound file.
  ~Document();

  // Completes a new file now (its tables, directory and header), so that the
  // caller learns whether that worked; the last handle completes it again
  // only if it changes after. A file whose write failed before answers that
  // failure. Nothing to do for a file being read.
  HRESULT Commit();
  // The element tree changed (an element added, removed, renamed, moved or
  // given a class id): the next completion has to write it.
  void MarkChanged() { changed_ = true; }

  bool Writable() const { return writable_; }
  const std::u16string& Path() const { return path_; }
  const std::shared_ptr<Element>& Root() const { return root_; }

  // Makes a stream of a file being read ready for Read: follows its chain.
  HRESULT Map(Element& stream);
  // Reads from `offset`, at most up to the stream's end.
  HRESULT Read(const Element& stream, std::uint64_t offset, std::span<std::byte> out, std::size_t& got);
  // Writes at `offset`, growing the stream (the gap reads as zeros).
  HRESULT Write(Element& stream, std::uint64_t offset, std::span<const std::byte> in);
  HRESULT Resize(Element& stream, std::uint64_t size);
  // Gives back the space of every stream in a subtree leaving the tree.
  void Discard(Element& top);

 private:
  Document(NativeFile file, std::u16string path, bool writable);

  HRESULT LoadTables(std::vector<std::byte>& directory, std::vector<std::uint32_t>& miniFat);
  HRESULT LoadDirectory(std::span<const std::byte> directory, std::vector<std::uint32_t> miniFat);
  HRESULT ReadSectors(std::span<const std::uint32_t> sectors, std::span<std::byte> out) const;
  HRESULT Complete();
  // Before the file's bytes change: a complete file loses its header first,
  // so that it is never taken for complete while its tables are stale.
  HRESULT BeginChange();
  // Keeps the first failure of a write: the file cannot be completed any
  // more, and every later change and commit answers it.
  HRESULT Failed(HRESULT result);

  std::uint32_t SectorSize() const { return 1u << sectorShift_; }
  std::uint64_t SectorOffset(std::uint32_t sector) const {
    return (static_cast<std::uint64_t>(sector) + 1) << sectorShift_;
  }
  // Where a mini sector lies in the file; nothing when the mini stream does
  // not reach it. A mini sector never straddles two sectors.
  std::optional<std::uint64_t> MiniSectorOffset(std::uint32_t miniSector) const;
  // Calls `range(fileOffset, length)` for the file ranges that hold
  // [offset, offset + length) of an extent, merging adjacent ones.
  HRESULT ForEachRange(const Extent& extent, std::uint64_t offset, std::uint64_t length,
                       const std::function<HRESULT(std::uint64_t, std::uint64_t)>& range) const;
  // ForEachRange of an extent kept as runs of sectors.
  HRESULT ForEachRunRange(const std::vector<UnitRun>& runs, std::uint64_t offset, std::uint64_t length,
                          const std::function<HRESULT(std::uint64_t, std::uint64_t)>& range) const;

  // Writing: space for streams.
  HRESULT ResizeExtent(Extent& extent, std::uint64_t size);
  HRESULT Relocate(Element& stream, std::uint64_t size);
  HRESULT AllocateSectors(std::size_t count, std::vector<std::uint32_t>& units);
  HRESULT AllocateMiniSectors(std::size_t count, std::vector<std::uint32_t>& units);
  void FreeUnits(Extent& extent, std::size_t keep);
  HRESULT ZeroRange(const Extent& extent, std::uint64_t from, std::uint64_t to);

  NativeFile file_;
  std::u16string path_;
  bool writable_;
  unsigned sectorShift_ = kWriteSectorShift;
  std::shared_ptr<Element> root_;

  // Reading.
  std::uint32_t sectorCount_ = 0;  // sectors the file holds, the last maybe cut short
  ChainTable fat_;
  ChainTable miniFat_;
  bool version3_ = true;

  // Writing. Freed sectors are used again, lowest first, before the file grows.
  using FreeList = std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>;
  std::uint32_t nextSector_ = 0;
  // Sectors from nextSector_ up to here held the tables of an earlier
  // completion: unlike sectors past the end of the file, they do not read
  // as zeros until they are cleared.
  std::uint32_t staleEnd_ = 0;
  FreeList freeSectors_;
  std::uint32_t nextMiniSector_ = 0;
  FreeList freeMiniSectors_;
  HRESULT failure_ = S_OK;
  // The file on disk has a header that matches its tables.
  bool complete_ = false;
  // Something changed since the file was last completed.
  bool changed_ = true;
};

}  // namespace xtplatform::ole
