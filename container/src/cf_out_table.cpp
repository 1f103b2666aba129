/*
 * Keeps a folder's name table as key-sorted entries in one byte buffer and hands out an id for
 * each (name, index) key. Id finds the key's place, checking the last entry first so that keys
 * arriving in order append. Insert shifts the later entries to make room, growing the buffer when
 * needed.
 */
#include "cf_out_table.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

namespace {

// Length field, NUL, index and id around the name.
constexpr std::size_t kEntryOverhead = 4 + 1 + 4 + 4;

}  // namespace

// The length field, the name with its NUL, then index and id: name "ab" stores 3, giving 15 bytes.
std::size_t CF_OutTable::EntryBytes(std::size_t at) const { return 4 + 8 + le::Load32(Data() + at); }

int CF_OutTable::Compare(std::size_t at, std::string_view name, std::int32_t index) const {
  const unsigned char* entry = Data() + at;
  const std::size_t length = le::Load32(entry) - 1;
  const int order = std::string_view(reinterpret_cast<const char*>(entry + 4), length).compare(name);
  if (order != 0) return order;
  const auto held = static_cast<std::int32_t>(le::Load32(entry + 4 + length + 1));
  // With equal names, the index decides, compared as signed.
  return held < index ? -1 : held > index ? 1 : 0;
}

std::uint32_t CF_OutTable::Id(std::string_view name, std::int32_t index) {
  if (m_count == 0) return Insert(0, name, index);
  const int last = Compare(m_lastAt, name, index);
  if (last < 0) return Insert(m_size, name, index);
  std::size_t at = 0;
  if (last > 0) {
    while (Compare(at, name, index) < 0) at += EntryBytes(at);
  } else {
    at = m_lastAt;
  }
  // The id is the entry's last four bytes.
  if (Compare(at, name, index) == 0) return le::Load32(Data() + at + EntryBytes(at) - 4);
  return Insert(at, name, index);
}

std::uint32_t CF_OutTable::Insert(std::size_t at, std::string_view name, std::int32_t index) {
  const std::size_t bytes = kEntryOverhead + name.size();
  if (m_capacity - m_size < bytes) {
    const std::size_t capacity = std::max(2 * m_capacity, m_size + bytes);
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    std::memcpy(grown.get(), Data(), m_size);
    m_heap = std::move(grown);
    m_capacity = capacity;
  }
  unsigned char* entry = Data() + at;
  std::memmove(entry + bytes, entry, m_size - at);
  le::Store32(entry, static_cast<std::uint32_t>(name.size() + 1));
  if (!name.empty()) std::memcpy(entry + 4, name.data(), name.size());
  entry[4 + name.size()] = '\0';
  le::Store32(entry + 4 + name.size() + 1, static_cast<std::uint32_t>(index));
  const std::uint32_t id = m_count++;
  le::Store32(entry + 4 + name.size() + 5, id);
  // The last entry moves on by the new one, or is the new one.
  m_lastAt = at > m_lastAt || m_size == 0 ? at : m_lastAt + bytes;
  m_size += bytes;
  return id;
}

}  // namespace kvl
