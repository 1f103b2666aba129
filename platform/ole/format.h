// Internal to the compound-file layer; callers include platform/ole.h instead.
// The on-disk format: constants, the header and the 128-byte directory entry,
// all little-endian.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ole_types.h"

namespace xtplatform::ole {

inline constexpr std::array<std::byte, 8> kSignature{std::byte{0xD0}, std::byte{0xCF}, std::byte{0x11},
                                                     std::byte{0xE0}, std::byte{0xA1}, std::byte{0xB1},
                                                     std::byte{0x1A}, std::byte{0xE1}};

// The header's own length; in version 4 it is padded to a whole 4096-byte sector.
inline constexpr std::size_t kHeaderSize = 512;
// FAT sector numbers the header holds itself; more go to DIFAT sectors.
inline constexpr std::size_t kHeaderDifatCount = 109;
inline constexpr std::size_t kDirectoryEntrySize = 128;
// Name field: 32 UTF-16 units, the last one the terminating NUL.
inline constexpr std::size_t kMaxNameUnits = 31;

// What we write: version 3, which every reader knows, with 512-byte sectors.
inline constexpr std::uint16_t kWriteMajorVersion = 3;
inline constexpr std::uint16_t kWriteMinorVersion = 0x003E;
inline constexpr unsigned kWriteSectorShift = 9;
inline constexpr std::uint32_t kWriteSectorSize = 1u << kWriteSectorShift;

// Streams below the cutoff live in 64-byte mini sectors inside the mini
// stream, so small streams do not each take a 512-byte sector.
inline constexpr unsigned kMiniSectorShift = 6;
inline constexpr std::uint32_t kMiniSectorSize = 1u << kMiniSectorShift;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;

// Version 3 keeps only the low 32 bits of a stream size, and the format
// allows at most 2 GiB (readers that take sizes as signed see anything
// larger as negative).
inline constexpr std::uint64_t kMaxStreamSize = 0x80000000u;

// Special sector numbers.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// "No entry" in the directory's sibling and child links.
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// Directory entry types and colours.
inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;
inline constexpr std::uint8_t kRed = 0;
inline constexpr std::uint8_t kBlack = 1;

struct Header {
  std::uint16_t minorVersion = kWriteMinorVersion;
  std::uint16_t majorVersion = kWriteMajorVersion;
  std::uint16_t byteOrder = 0xFFFE;
  std::uint16_t sectorShift = kWriteSectorShift;
  std::uint16_t miniSectorShift = kMiniSectorShift;
  std::uint32_t directorySectorCount = 0;  // version 3 leaves it 0
  std::uint32_t fatSectorCount = 0;
  std::uint32_t firstDirectorySector = kEndOfChain;
  std::uint32_t miniStreamCutoff = kMiniStreamCutoff;
  std::uint32_t firstMiniFatSector = kEndOfChain;
  std::uint32_t miniFatSectorCount = 0;
  std::uint32_t firstDifatSector = kEndOfChain;
  std::uint32_t difatSectorCount = 0;
  std::array<std::uint32_t, kHeaderDifatCount> difat{};
  bool signatureMatches = true;  // only meaningful after decoding
};

struct DirectoryEntry {
  std::array<char16_t, kMaxNameUnits + 1> name{};
  std::uint16_t nameBytes = 0;  // including the NUL; 0 in an unused entry
  std::uint8_t type = kTypeUnused;
  std::uint8_t color = kBlack;
  std::uint32_t left = kNoEntry;
  std::uint32_t right = kNoEntry;
  std::uint32_t child = kNoEntry;
  CLSID clsid{};
  std::uint32_t stateBits = 0;
  std::uint32_t startSector = kEndOfChain;
  std::uint64_t size = 0;
};

Header DecodeHeader(std::span<const std::byte, kHeaderSize> bytes);
void EncodeHeader(const Header& header, std::span<std::byte, kHeaderSize> bytes);

DirectoryEntry DecodeDirectoryEntry(std::span<const std::byte, kDirectoryEntrySize> bytes);
void EncodeDirectoryEntry(const DirectoryEntry& entry, std::span<std::byte, kDirectoryEntrySize> bytes);

// Little-endian access to a byte buffer. Inline: the readers decode tables of
// hundreds of thousands of entries with them.
inline std::uint16_t LoadU16(std::span<const std::byte> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[offset]) |
                                    std::to_integer<unsigned>(bytes[offset + 1]) << 8);
}
inline std::uint32_t LoadU32(std::span<const std::byte> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(LoadU16(bytes, offset)) |
         static_cast<std::uint32_t>(LoadU16(bytes, offset + 2)) << 16;
}
inline std::uint64_t LoadU64(std::span<const std::byte> bytes, std::size_t offset) {
  return static_cast<std::uint64_t>(LoadU32(bytes, offset)) |
         static_cast<std::uint64_t>(LoadU32(bytes, offset + 4)) << 32;
}
inline void StoreU16(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::byte>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::byte>(value >> 8);
}
inline void StoreU32(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
  StoreU16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  StoreU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}
inline void StoreU64(std::span<std::byte> bytes, std::size_t offset, std::uint64_t value) {
  StoreU32(bytes, offset, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  StoreU32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// A table of sector numbers read as raw bytes into place: the numbers are
// little-endian on disk, so only a big-endian host has to turn them.
inline void TableFromDisk(std::span<std::uint32_t> table) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& id : table) id = LoadU32(std::as_bytes(std::span(&id, 1)), 0);
  }
}

}  // namespace xtplatform::ole
