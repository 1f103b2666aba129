// Internal to the container library: the layout constants and keys of the
// code file (see kvl/code_file.h for the format).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kvl/code_file.h"

namespace kvl::codefile {

inline constexpr const OLECHAR* kStreamName = u"MorvaneCodeFile";
inline constexpr const OLECHAR* kPropertySetName = u"\u0005MorvaneSummaryInformation";
// The version properties: 3001 is the format's version, 3000 that of its
// directory (0 or absent: the older layout with names in the records).
inline constexpr std::int32_t kVersionProperty = 3001;
inline constexpr std::int32_t kLayoutProperty = 3000;

// Record count and directory offset.
inline constexpr std::uint32_t kHeaderBytes = 8;
inline constexpr std::uint32_t kRecordBytes = 13;
// An old-layout record with an empty name: length byte, index, mode, offset.
inline constexpr std::uint32_t kMinOldRecordBytes = 10;
inline constexpr std::uint32_t kPieceBytes = 8;
// The offset a stream's piece list has until the stream is recorded.
inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;
// Names are stored with a 16-bit length.
inline constexpr std::size_t kMaxNameBytes = 0xFFFF;

// Logical streams go to deflate (or the trial) in blocks of this size...
inline constexpr std::uint32_t kBlockBytes = 1024;
// ...and into the file in pieces of this size, so that pieces stay large
// even when many streams are written at once.
inline constexpr std::uint32_t kChunkBytes = 4096;

// Directory order: by element index, then by name id.
struct StreamKey {
  std::int32_t index = 0;
  std::uint32_t nameId = 0;
  friend auto operator<=>(const StreamKey&, const StreamKey&) = default;
};

// Name table order: by hash, then byte by byte as unsigned (std::string
// compares so), a proper prefix first.
struct NameKey {
  explicit NameKey(std::string name) : hash(CodeFileNameHash(name)), bytes(std::move(name)) {}
  std::uint32_t hash;
  std::string bytes;
  friend auto operator<=>(const NameKey&, const NameKey&) = default;
};

// CodeFileNameHash of `count` names at once, their steps interleaved so
// that the processor works on several names at a time.
void CodeFileNameHashes(const std::string_view* names, std::uint32_t* hashes, std::size_t count);
// The CodeFileNameHash of a name of four bytes or more with one byte
// more.
inline std::uint32_t NameHashStep(std::uint32_t hash, char byte) {
  const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)));
  return ((hash ^ ((hash >> 24) & 0xF0)) << 4) + value;
}

// One run of a stream's bytes in the body.
struct CF_Piece {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

}  // namespace kvl::codefile
