// Internal to the container library: the name table of a code file, read
// front to back in parts (each entry a 16-bit name length, the name and a
// 32-bit id), and the scan that checks it before any name is used.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace nametable {

// The table is read in parts of this size, room for the longest entry.
inline constexpr std::uint32_t kPartBytes = 256 * 1024;
// Entries handed over at a time.
inline constexpr std::uint32_t kBatch = 64;

struct NameEntry {
  std::string_view name;
  std::uint32_t id;
};

// Calls `take` (number of the first entry, entries) with the `count`
// entries of the table at [begin, end), a batch at a time; the entries'
// names are valid during the call. An entry cut short, fewer entries than
// counted, or bytes after them raise CF_ErrorShortRead.
template <typename Take>
void ForEachBatch(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end, std::uint32_t count,
                  Take&& take) {
  const auto partBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPartBytes, end - begin));
  const auto part = std::make_unique_for_overwrite<unsigned char[]>(partBytes);
  std::array<NameEntry, kBatch> batch;
  std::uint32_t next = begin;  // the stream's next byte to read
  std::uint32_t held = 0;      // bytes in the part
  std::uint32_t done = 0;      // entries handed over
  while (done < count) {
    // Refill behind what is left of the part.
    const std::uint32_t more = std::min<std::uint32_t>(end - next, partBytes - held);
    if (more > 0) read(part.get() + held, more, next);
    next += more;
    held += more;
    std::uint32_t at = 0;
    std::uint32_t batched = 0;
    while (done < count && held - at >= 2) {
      const std::uint32_t length = le::Load16(part.get() + at);
      if (held - at - 2 < length + 4) break;
      batch[batched++] = {std::string_view(reinterpret_cast<const char*>(part.get() + at + 2), length),
                          le::Load32(part.get() + at + 2 + length)};
      at += 2 + length + 4;
      ++done;
      if (batched == kBatch) {
        take(done - batched, std::span<const NameEntry>(batch.data(), batched));
        batched = 0;
      }
    }
    if (batched > 0) take(done - batched, std::span<const NameEntry>(batch.data(), batched));
    // Cut inside an entry, or fewer entries than counted.
    if (done < count && more == 0 && at == 0) Error(CF_ErrorShortRead);
    if (at > 0) std::memmove(part.get(), part.get() + at, held - at);
    held -= at;
  }
  // Bytes after the entries.
  if (held != 0 || next != end) Error(CF_ErrorShortRead);
}

}  // namespace nametable

// Ids at most this many times the name count (and some) are dense enough
// to be kept in arrays by id.
inline constexpr std::uint64_t kDenseIds = 4;
inline std::uint64_t DenseIdLimit(std::uint32_t count) { return kDenseIds * count + 1024; }

// The names of dense ids are front-coded in groups of this many ids: each
// against the first name of its group the scan meets (its group's
// reference), as the count of leading bytes they share (one byte, at
// most kMostShared) and the rest. The names of one folder share most of
// theirs.
inline constexpr std::uint32_t kGroupIds = 16;
inline constexpr std::uint32_t kMostShared = 255;
inline constexpr std::uint32_t kNoName = 0xFFFFFFFF;

// How many of the first `most` bytes of `a` and `b` are the same, read
// eight at a time.
inline std::uint32_t SharedBytes(const char* a, const char* b, std::uint32_t most) {
  std::uint32_t same = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; same + 8 <= most; same += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + same, 8);
      std::memcpy(&y, b + same, 8);
      if (x != y) return same + static_cast<std::uint32_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (same < most && a[same] == b[same]) ++same;
  return same;
}

// What a scan of the name table found, entry by entry in the table's order.
struct CF_NameTableScan {
  std::uint32_t begin = 0;  // where the first entry lies
  std::uint32_t count = 0;
  std::uint32_t maxId = 0;
  std::uint64_t nameBytes = 0;
  LargeArray<std::uint32_t> ids{0};
  // CodeFileNameHash of each name.
  LargeArray<std::uint32_t> hashes{0};
  LargeArray<std::uint16_t> lengths{0};
  // The bytes each name shares with its group's reference (0 for the
  // reference itself and for ids past DenseIdLimit).
  LargeArray<std::uint8_t> shares{0};
  // By group of dense ids: the id of its reference, kNoName for none.
  std::vector<std::uint32_t> references;
};

// Scans the name table after the records: exactly as many entries as it
// counts, each whole, in (CodeFileNameHash, name) order, each name once,
// ending where the stream ends. Anything else raises CF_ErrorShortRead.
CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place);

}  // namespace kvl
