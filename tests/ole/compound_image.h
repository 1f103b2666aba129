// The bytes of a compound file our layer wrote, with the places of its
// structures found, so that tests can check them or damage one of them. It is
// written apart from the layer's own reader and trusts its input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ole_testing {

struct RawEntry {
  std::u16string name;
  std::uint16_t nameBytes;
  std::uint8_t type;
  std::uint8_t color;
  std::uint32_t left;
  std::uint32_t right;
  std::uint32_t child;
  std::uint32_t start;
  std::uint64_t size;
  std::uint64_t created;
  std::uint64_t modified;
};

class CompoundImage {
 public:
  explicit CompoundImage(std::string bytes);

  std::string& Bytes() { return bytes_; }

  std::uint32_t U32(std::size_t offset) const;
  std::uint16_t U16(std::size_t offset) const;
  void SetU32(std::size_t offset, std::uint32_t value);
  void SetU16(std::size_t offset, std::uint16_t value);

  std::size_t SectorOffset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * 512; }
  std::uint32_t Fat(std::uint32_t sector) const { return U32(FatEntryOffset(sector)); }
  std::size_t FatEntryOffset(std::uint32_t sector) const;
  // The chain from `start` as the FAT links it.
  std::vector<std::uint32_t> Chain(std::uint32_t start) const;

  const std::vector<std::uint32_t>& FatSectors() const { return fatSectors_; }
  const std::vector<std::uint32_t>& DifatSectors() const { return difatSectors_; }
  std::size_t EntryCount() const { return directory_.size() * 4; }
  std::size_t EntryOffset(std::uint32_t id) const { return SectorOffset(directory_[id / 4]) + (id % 4) * 128; }
  RawEntry Entry(std::uint32_t id) const;
  // The id of the entry of that name (names are unique in test files).
  std::uint32_t Find(const std::u16string& name) const;

 private:
  std::string bytes_;
  std::vector<std::uint32_t> fatSectors_;
  std::vector<std::uint32_t> difatSectors_;
  std::vector<std::uint32_t> directory_;
};

}  // namespace ole_testing
