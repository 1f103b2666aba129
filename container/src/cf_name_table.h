// Internal to the container library: the name table of a code file as the
// reader walks it, front to back through a buffer, and the scan that
// checks it before any name is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "cf_in_directory.h"
#include "kvl/code_file.h"
#include "large_blocks.h"

namespace kvl {

namespace nametable {

// The tables are read in blocks of this size.
inline constexpr std::uint32_t kBlockBytes = 64 * 1024;
// Entries whose places are fetched ahead of their turn.
inline constexpr std::uint32_t kNamesAhead = 16;

// Reads a part of the stream front to back through a buffer.
class TableCursor {
 public:
  TableCursor(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end)
      : m_read(read), m_next(begin), m_end(end), m_buffer(kBlockBytes) {}

  // Makes `count` bytes available at Data(); false when the part ends first.
  bool Need(std::uint32_t count) {
    if (m_fill - m_at >= count) return true;
    if (m_end - m_next < count - (m_fill - m_at)) return false;
    if (count > m_buffer.size()) m_buffer.resize(count);
    std::copy(m_buffer.begin() + m_at, m_buffer.begin() + m_fill, m_buffer.begin());
    m_fill -= m_at;
    m_at = 0;
    const std::uint32_t more =
        std::min<std::uint32_t>(m_end - m_next, static_cast<std::uint32_t>(m_buffer.size()) - m_fill);
    m_read(m_buffer.data() + m_fill, more, m_next);
    m_next += more;
    m_fill += more;
    return true;
  }
  const unsigned char* Data() const { return m_buffer.data() + m_at; }
  void Skip(std::uint32_t count) { m_at += count; }
  // Where Data() lies in the stream.
  std::uint32_t Position() const { return m_next - (m_fill - m_at); }
  // The bytes at a place of the stream when the buffer holds them all;
  // null otherwise.
  const unsigned char* Peek(std::uint32_t position, std::uint32_t count) const {
    const std::uint32_t first = m_next - m_fill;
    if (position < first || position - first > m_fill || m_fill - (position - first) < count) return nullptr;
    return m_buffer.data() + (position - first);
  }

 private:
  const CF_StreamReader& m_read;
  std::uint32_t m_next;
  const std::uint32_t m_end;
  std::vector<unsigned char> m_buffer;
  std::uint32_t m_at = 0;
  std::uint32_t m_fill = 0;
};

// One entry of the name table: the name is valid until the next.
struct NameEntry {
  std::string_view name;
  std::uint32_t id;
};

// Calls `take` with each entry of the name table, up to its count or to
// where the table ends, and `ahead` with each (and its number) some
// entries before: the entries' ids are in random order, and what `take`
// touches for an id is best fetched early. Returns where the entries
// taken end.
template <typename Take, typename Ahead>
std::uint32_t ForEachName(const CF_StreamReader& read, std::uint32_t begin, std::uint32_t end, std::uint32_t count,
                          Take&& take, Ahead&& ahead) {
  TableCursor cursor(read, begin, end);
  std::uint32_t peek = begin;
  std::uint32_t peeked = 0;  // entries handed to `ahead`
  for (std::uint32_t i = 0; i < count && cursor.Need(2); ++i) {
    const std::uint32_t length = le::Load16(cursor.Data());
    if (!cursor.Need(2 + length + 4)) break;
    const unsigned char* bytes = cursor.Data();
    const NameEntry entry{std::string_view(reinterpret_cast<const char*>(bytes + 2), length),
                          le::Load32(bytes + 2 + length)};
    if (peeked <= i) {
      ahead(i, entry);
      peeked = i + 1;
      peek = cursor.Position() + 2 + length + 4;
    }
    while (peeked < count && peeked < i + kNamesAhead) {
      const unsigned char* head = cursor.Peek(peek, 2);
      if (head == nullptr) break;
      const std::uint32_t next = le::Load16(head);
      const unsigned char* more = cursor.Peek(peek, 2 + next + 4);
      if (more == nullptr) break;
      ahead(peeked,
            NameEntry{std::string_view(reinterpret_cast<const char*>(more + 2), next), le::Load32(more + 2 + next)});
      peek += 2 + next + 4;
      ++peeked;
    }
    take(i, entry);
    cursor.Skip(2 + length + 4);
  }
  return cursor.Position();
}

}  // namespace nametable

// What a scan of the name table found.
struct CF_NameTableScan {
  std::uint32_t begin = 0;  // where the first entry lies
  std::uint32_t count = 0;
  std::uint32_t maxId = 0;
  std::uint64_t nameBytes = 0;
  // Each entry's CodeFileNameHash, in the table's order.
  LargeArray<std::uint32_t> hashes{0};
};

// Scans the name table after the records: exactly as many entries as it
// counts, each whole, in (CodeFileNameHash, name) order, each name once,
// ending where the stream ends. Anything else raises CF_ErrorShortRead.
CF_NameTableScan ScanNameTable(const CF_StreamReader& read, const CF_TablesPlace& place);

}  // namespace kvl
