/*
 * Translates the header and directory entries between fixed-size little-endian byte spans and
 * their structs, with each field at a fixed offset. Encoding zeroes the whole span first, so the
 * fields the structs lack (the header class id, the transaction signature, the timestamps) are
 * written as zero. Decoding copies values as found and does not check versions, shifts or counts;
 * it only records whether the signature matched.
 */
#include "format.h"

#include <algorithm>

namespace xtplatform::ole {

namespace {

// A CLSID stores its first three fields little-endian and its last eight bytes in order, 16 bytes
// in all.
CLSID LoadClsid(std::span<const std::byte> bytes, std::size_t offset) {
  CLSID clsid{};
  clsid.Data1 = LoadU32(bytes, offset);
  clsid.Data2 = LoadU16(bytes, offset + 4);
  clsid.Data3 = LoadU16(bytes, offset + 6);
  for (std::size_t i = 0; i < 8; ++i) clsid.Data4[i] = std::to_integer<BYTE>(bytes[offset + 8 + i]);
  return clsid;
}

void StoreClsid(std::span<std::byte> bytes, std::size_t offset, const CLSID& clsid) {
  StoreU32(bytes, offset, clsid.Data1);
  StoreU16(bytes, offset + 4, clsid.Data2);
  StoreU16(bytes, offset + 6, clsid.Data3);
  for (std::size_t i = 0; i < 8; ++i) bytes[offset + 8 + i] = static_cast<std::byte>(clsid.Data4[i]);
}

}  // namespace

Header DecodeHeader(std::span<const std::byte, kHeaderSize> bytes) {
  Header header;
  // A mismatch is only recorded, not rejected, so the remaining fields are still read.
  header.signatureMatches = std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
  header.minorVersion = LoadU16(bytes, 0x18);
  header.majorVersion = LoadU16(bytes, 0x1A);
  header.byteOrder = LoadU16(bytes, 0x1C);
  header.sectorShift = LoadU16(bytes, 0x1E);
  header.miniSectorShift = LoadU16(bytes, 0x20);
  header.directorySectorCount = LoadU32(bytes, 0x28);
  header.fatSectorCount = LoadU32(bytes, 0x2C);
  header.firstDirectorySector = LoadU32(bytes, 0x30);
  header.miniStreamCutoff = LoadU32(bytes, 0x38);
  header.firstMiniFatSector = LoadU32(bytes, 0x3C);
  header.miniFatSectorCount = LoadU32(bytes, 0x40);
  header.firstDifatSector = LoadU32(bytes, 0x44);
  header.difatSectorCount = LoadU32(bytes, 0x48);
  // The 109 header DIFAT slots run from 0x4C in 4-byte steps; the last one, i = 108, starts at
  // 0x1FC and ends exactly at byte 512.
  for (std::size_t i = 0; i < kHeaderDifatCount; ++i) header.difat[i] = LoadU32(bytes, 0x4C + 4 * i);
  return header;
}

void EncodeHeader(const Header& header, std::span<std::byte, kHeaderSize> bytes) {
  // Zeroing first leaves gaps such as 0x22-0x27 and 0x34 as zero without writing them.
  std::fill(bytes.begin(), bytes.end(), std::byte{0});
  std::copy(kSignature.begin(), kSignature.end(), bytes.begin());
  // 0x08: the header's class id, always zero.
  StoreU16(bytes, 0x18, header.minorVersion);
  StoreU16(bytes, 0x1A, header.majorVersion);
  StoreU16(bytes, 0x1C, header.byteOrder);
  StoreU16(bytes, 0x1E, header.sectorShift);
  StoreU16(bytes, 0x20, header.miniSectorShift);
  StoreU32(bytes, 0x28, header.directorySectorCount);
  StoreU32(bytes, 0x2C, header.fatSectorCount);
  StoreU32(bytes, 0x30, header.firstDirectorySector);
  // 0x34: transaction signature, unused.
  StoreU32(bytes, 0x38, header.miniStreamCutoff);
  StoreU32(bytes, 0x3C, header.firstMiniFatSector);
  StoreU32(bytes, 0x40, header.miniFatSectorCount);
  StoreU32(bytes, 0x44, header.firstDifatSector);
  StoreU32(bytes, 0x48, header.difatSectorCount);
  for (std::size_t i = 0; i < kHeaderDifatCount; ++i) StoreU32(bytes, 0x4C + 4 * i, header.difat[i]);
}

DirectoryEntry DecodeDirectoryEntry(std::span<const std::byte, kDirectoryEntrySize> bytes) {
  DirectoryEntry entry;
  // The name is 32 UTF-16 units at offset 0 (64 bytes), read whole including any units after the
  // NUL; nameBytes at 0x40 is taken as stored, not checked against the name.
  for (std::size_t i = 0; i < entry.name.size(); ++i) entry.name[i] = static_cast<char16_t>(LoadU16(bytes, 2 * i));
  entry.nameBytes = LoadU16(bytes, 0x40);
  entry.type = std::to_integer<std::uint8_t>(bytes[0x42]);
  entry.color = std::to_integer<std::uint8_t>(bytes[0x43]);
  entry.left = LoadU32(bytes, 0x44);
  entry.right = LoadU32(bytes, 0x48);
  entry.child = LoadU32(bytes, 0x4C);
  entry.clsid = LoadClsid(bytes, 0x50);
  entry.stateBits = LoadU32(bytes, 0x60);
  entry.startSector = LoadU32(bytes, 0x74);
  // The 8-byte size at 0x78 ends at byte 128, the end of the entry.
  entry.size = LoadU64(bytes, 0x78);
  return entry;
}

void EncodeDirectoryEntry(const DirectoryEntry& entry, std::span<std::byte, kDirectoryEntrySize> bytes) {
  std::fill(bytes.begin(), bytes.end(), std::byte{0});
  for (std::size_t i = 0; i < entry.name.size(); ++i) StoreU16(bytes, 2 * i, entry.name[i]);
  StoreU16(bytes, 0x40, entry.nameBytes);
  bytes[0x42] = static_cast<std::byte>(entry.type);
  bytes[0x43] = static_cast<std::byte>(entry.color);
  StoreU32(bytes, 0x44, entry.left);
  StoreU32(bytes, 0x48, entry.right);
  StoreU32(bytes, 0x4C, entry.child);
  StoreClsid(bytes, 0x50, entry.clsid);
  StoreU32(bytes, 0x60, entry.stateBits);
  // 0x64 and 0x6C: creation and modification times, always zero.
  StoreU32(bytes, 0x74, entry.startSector);
  StoreU64(bytes, 0x78, entry.size);
}

}  // namespace xtplatform::ole
