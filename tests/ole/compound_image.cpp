/*
 * Reads a compound file held in memory as a byte string and lets tests inspect and patch it. The
 * constructor collects the FAT sector numbers from the header and any DIFAT sectors, then follows
 * the directory chain. Later lookups like Chain, Entry and Find depend on those lists. All reads
 * and writes are little-endian and go through at(), so an offset past the end throws
 * std::out_of_range instead of reading garbage.
 */
#include "compound_image.h"

#include <stdexcept>

namespace ole_testing {

CompoundImage::CompoundImage(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() < 512) throw std::runtime_error("not a compound file");
  const std::uint32_t fatCount = U32(0x2C);
  // The header lists at most 109 FAT sectors starting at 0x4C; with fatCount 3, only three are
  // read here.
  for (std::uint32_t i = 0; i < fatCount && i < 109; ++i) fatSectors_.push_back(U32(0x4C + 4 * i));
  // Any further FAT sectors come from the DIFAT chain starting at the sector named at 0x44. Each
  // DIFAT sector gives up to 127 numbers, and its word at 127*4 names the next DIFAT sector.
  for (std::uint32_t difat = U32(0x44); fatSectors_.size() < fatCount; difat = U32(SectorOffset(difat) + 127 * 4)) {
    difatSectors_.push_back(difat);
    for (std::uint32_t i = 0; i < 127 && fatSectors_.size() < fatCount; ++i) {
      fatSectors_.push_back(U32(SectorOffset(difat) + 4 * i));
    }
  }
  directory_ = Chain(U32(0x30));
}

std::uint32_t CompoundImage::U32(std::size_t offset) const {
  return std::uint32_t{U16(offset)} | std::uint32_t{U16(offset + 2)} << 16;
}

std::uint16_t CompoundImage::U16(std::size_t offset) const {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_.at(offset)) |
                                    static_cast<unsigned char>(bytes_.at(offset + 1)) << 8);
}

void CompoundImage::SetU32(std::size_t offset, std::uint32_t value) {
  SetU16(offset, static_cast<std::uint16_t>(value));
  SetU16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void CompoundImage::SetU16(std::size_t offset, std::uint16_t value) {
  bytes_.at(offset) = static_cast<char>(value & 0xFF);
  bytes_.at(offset + 1) = static_cast<char>(value >> 8);
}

std::size_t CompoundImage::FatEntryOffset(std::uint32_t sector) const {
  // Each FAT sector holds 128 four-byte entries, so sector 300 is entry 44 of the third FAT
  // sector, at byte 176.
  return SectorOffset(fatSectors_.at(sector / 128)) + (sector % 128) * 4;
}

std::vector<std::uint32_t> CompoundImage::Chain(std::uint32_t start) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t sector = start; sector < 0xFFFFFFFA; sector = Fat(sector)) {
    chain.push_back(sector);
    // A chain cannot be longer than the image has 512-byte units, so a cycle throws here instead
    // of looping forever.
    if (chain.size() > bytes_.size() / 512) throw std::runtime_error("chain loops");
  }
  return chain;
}

RawEntry CompoundImage::Entry(std::uint32_t id) const {
  const std::size_t at = EntryOffset(id);
  RawEntry entry{};
  entry.nameBytes = U16(at + 0x40);
  // nameBytes counts the terminator, so a value of 10 yields four characters.
  for (std::size_t i = 0; i + 1 < entry.nameBytes / 2u; ++i) entry.name.push_back(static_cast<char16_t>(U16(at + 2 * i)));
  entry.type = static_cast<std::uint8_t>(bytes_.at(at + 0x42));
  entry.color = static_cast<std::uint8_t>(bytes_.at(at + 0x43));
  entry.left = U32(at + 0x44);
  entry.right = U32(at + 0x48);
  entry.child = U32(at + 0x4C);
  entry.created = std::uint64_t{U32(at + 0x64)} | std::uint64_t{U32(at + 0x68)} << 32;
  entry.modified = std::uint64_t{U32(at + 0x6C)} | std::uint64_t{U32(at + 0x70)} << 32;
  entry.start = U32(at + 0x74);
  entry.size = std::uint64_t{U32(at + 0x78)} | std::uint64_t{U32(at + 0x7C)} << 32;
  return entry;
}

std::uint32_t CompoundImage::Find(const std::u16string& name) const {
  for (std::uint32_t id = 0; id < EntryCount(); ++id) {
    // Entries of type 0 are skipped, even if their name matches.
    if (Entry(id).type != 0 && Entry(id).name == name) return id;
  }
  throw std::runtime_error("no such entry");
}

}  // namespace ole_testing
