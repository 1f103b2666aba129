// A book written through the export interface, for the tests, tools and
// fuzz seeds that need a real container: two documents, styles, several
// stories, paragraphs with every run kind, attributes at every level (some
// equal to an ancestor's, so not stored again) and two stored projects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvl/dn_kvl.h"

namespace sample_book {

// The ids of the stored projects.
inline constexpr std::int32_t kSmallProjectId = 1;
inline constexpr std::int32_t kBigProjectId = 2;
inline constexpr std::uint32_t kSmallProjectBytes = 5;

// The bytes of a stored project: fixed, and not all alike, so that
// compression has real work.
std::vector<unsigned char> ProjectBytes(std::int32_t id, std::uint32_t size);

// A source over bytes that delivers them in blocks of `block` bytes.
class BytesSource final : public DN_KVL::DNInStream {
 public:
  explicit BytesSource(const std::vector<unsigned char>& bytes, std::uint32_t block = 1024)
      : m_bytes(bytes), m_block(block) {}
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Size() override { return static_cast<std::uint32_t>(m_bytes.size()); }

 private:
  const std::vector<unsigned char>& m_bytes;
  std::uint32_t m_block;
  std::size_t m_at = 0;
};

// A sink that keeps what it is given.
class BytesSink final : public DN_KVL::DNOutStream {
 public:
  void Write(const void* buffer, std::uint32_t count) override;
  std::vector<unsigned char> bytes;
};

// Writes the sample book at a Windows path, with the big project of
// `bigProjectBytes` bytes, and closes it.
void Write(const char* path, std::uint32_t bigProjectBytes);

// What reading the sample book back must give, one line per fact, in the
// order Describe walks it.
std::vector<std::string> Expected(std::uint32_t bigProjectBytes);
// The same facts read through the import interface.
std::vector<std::string> Describe(DN_KVL::Import::IBook& book);

}  // namespace sample_book
