// Internal to the container library: the name table of a folder being
// written, kept as it is stored (kvl/code_folder.h): entries in key order,
// each the u32 length of the name with its NUL, the name and the NUL, u32
// index and u32 id. A folder with a few sub-folders keeps its table in
// itself; finishing the folder writes the bytes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kvl {

class CF_OutTable {
 public:
  CF_OutTable() = default;
  CF_OutTable(const CF_OutTable&) = delete;
  CF_OutTable& operator=(const CF_OutTable&) = delete;

  // The id of the key (name, index); a new key is entered with the next
  // id, the number of keys before it. Keys mostly come in order (element
  // folders by rising index), so the common case appends.
  std::uint32_t Id(std::string_view name, std::int32_t index);

  std::span<const unsigned char> Bytes() const { return {Data(), m_size}; }

 private:
  static constexpr std::size_t kInline = 96;

  unsigned char* Data() { return m_heap ? m_heap.get() : m_inline.data(); }
  const unsigned char* Data() const { return m_heap ? m_heap.get() : m_inline.data(); }
  // The order of the entry at `at` against the key: below, equal or above 0.
  int Compare(std::size_t at, std::string_view name, std::int32_t index) const;
  // The bytes of the entry at `at`.
  std::size_t EntryBytes(std::size_t at) const;
  // Enters the key at `at` with the next id; returns the id.
  std::uint32_t Insert(std::size_t at, std::string_view name, std::int32_t index);

  std::array<unsigned char, kInline> m_inline;
  std::unique_ptr<unsigned char[]> m_heap;
  std::size_t m_capacity = kInline;
  std::size_t m_size = 0;
  std::uint32_t m_count = 0;
  // Where the last entry begins.
  std::size_t m_lastAt = 0;
};

}  // namespace kvl
