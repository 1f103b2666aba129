// Internal to the container library: the name table of a code file, read
// front to back in parts (each entry a 16-bit name length, the name and a
// 32-bit id), the check of its order, and a scan that checks it whole
// before any name is used.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_order.h"
#include "cf_in_directory.h"
#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "large_blocks.h"

namespace kvl {

namespace nametable {

// The table is read in parts of this size, room for the longest entry.
inline constexpr std::uint32_t kPartBytes = 96 * 1024;
// Entries handed over at a time.
inline constexpr std::uint32_t kBatch = 64;
// Bytes the part has past its end, so that the names in it may be read
// sixteen bytes at a time past their ends.
inline constexpr std::uint32_t kPartPadding = 16;

// Calls `take` (number of the first entry, their names, their ids) with the
// `count` entries of the table at [begin, end), a batch at a time; the
// names are valid during the call. An entry cut short, fewer entries than
// counted, or bytes after them raise CF_ErrorShortRead. The bytes up to
// kPartPadding past the end of a name may be read (and are not its own).
template <typename Take>
void ForEachBatch(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end, std::uint32_t count,
                  Take&& take) {
  const auto partBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPartBytes, end - begin));
  const auto part = std::make_unique_for_overwrite<unsigned char[]>(partBytes + kPartPadding);
  std::array<std::string_view, kBatch> names;
  std::array<std::uint32_t, kBatch> ids;
  const auto hand = [&](std::uint32_t first, std::uint32_t batched) {
    take(first, std::span<const std::string_view>(names.data(), batched),
         std::span<const std::uint32_t>(ids.data(), batched));
  };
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
      names[batched] = std::string_view(reinterpret_cast<const char*>(part.get() + at + 2), length);
      ids[batched++] = le::Load32(part.get() + at + 2 + length);
      at += 2 + length + 4;
      ++done;
      if (batched == kBatch) {
        hand(done - batched, batched);
        batched = 0;
      }
    }
    if (batched > 0) hand(done - batched, batched);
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

// Where the name table lies: its entries from `begin` to the stream's end.
struct CF_NameTablePlace {
  std::uint32_t begin = 0;
  std::uint32_t count = 0;
};

// Reads the table's entry count after the records; a count the bytes left
// cannot hold raises CF_ErrorShortRead.
CF_NameTablePlace ReadNameTablePlace(const CF_StreamReader& read, const CF_TablesPlace& place);

// Checks the table's order batch by batch: by CodeFileNameHash, then by
// name, each name once; anything else raises CF_ErrorShortRead.
class CF_NameOrder {
 public:
  // `hashes` are the batch's names' CodeFileNameHash; the names lie in a
  // part of ForEachBatch, which may be read past their ends.
  void Check(std::span<const std::string_view> names, const std::uint32_t* hashes) {
    if (names.empty()) return;
    if (m_any && (hashes[0] < m_hash || (hashes[0] == m_hash && !Before(m_name, names[0])))) {
      Error(CF_ErrorShortRead);
    }
    for (std::size_t j = 1; j < names.size(); ++j) {
      if (hashes[j] < hashes[j - 1] || (hashes[j] == hashes[j - 1] && !BeforeInPart(names[j - 1], names[j]))) {
        Error(CF_ErrorShortRead);
      }
    }
    m_any = true;
    m_hash = hashes[names.size() - 1];
    m_name.assign(names.back());
  }

 private:
  // Whether `a` comes before `b` byte by byte as unsigned, a proper prefix
  // first. Names of one hash are common (the hash keeps mostly a name's
  // last bytes) and short: they are compared eight bytes at a time in
  // place, the last eight overlapping those before.
  static bool Before(std::string_view a, std::string_view b) {
    if constexpr (std::endian::native == std::endian::little) {
      const std::size_t common = std::min(a.size(), b.size());
      if (common >= 8) {
        const auto word = [](std::string_view bytes, std::size_t at) {
          std::uint64_t value;
          std::memcpy(&value, bytes.data() + at, 8);
          return __builtin_bswap64(value);
        };
        for (std::size_t at = 0;; at += 8) {
          if (at + 8 > common) at = common - 8;
          const std::uint64_t x = word(a, at);
          const std::uint64_t y = word(b, at);
          if (x != y) return x < y;
          if (at + 8 == common) return a.size() < b.size();
        }
      }
    }
    return a < b;
  }

  // Before, for two names in a part: sixteen bytes at a time, read past
  // their ends into the part's following bytes and its padding.
  static bool BeforeInPart(std::string_view a, std::string_view b) {
#if defined(__SSE2__)
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t at = 0; at < common; at += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + at));
      const auto differ = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
      if (differ != 0) {
        const std::size_t first = at + static_cast<std::size_t>(std::countr_zero(differ));
        if (first >= common) break;
        return static_cast<unsigned char>(a[first]) < static_cast<unsigned char>(b[first]);
      }
    }
    return a.size() < b.size();
#else
    return Before(a, b);
#endif
  }

  bool m_any = false;
  std::uint32_t m_hash = 0;
  // The last name of the batch before.
  std::string m_name;
};

// What a scan of the name table found, entry by entry in the table's order.
struct CF_NameTableScan {
  std::uint32_t begin = 0;  // where the first entry lies
  std::uint32_t count = 0;
  std::uint32_t maxId = 0;
  LargeArray<std::uint16_t> lengths{0};
};

// Scans the name table after the records: exactly as many entries as it
// counts, each whole, in (CodeFileNameHash, name) order, each name once,
// ending where the stream ends. Anything else raises CF_ErrorShortRead.
CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place);

}  // namespace kvl
