
/*
 * Composes stream names: a prefix, the separator, then a name or an id's digits, or the prefix
 * with the table marker. CF_NamePrefix extends a parent prefix by a marker and a leaf, keeping the
 * bytes inline up to kInline and on the heap beyond that, with its hash taken from the parent.
 */
#include <algorithm>

#include "cf_folder_names.h"
#include "cf_out_parts.h"
#include "code_file_format.h"
#include "kvl/code_folder.h"

namespace kvl {

CF_NameComposer::~CF_NameComposer() = default;

std::string CF_NameComposer::StreamName(std::string_view name) const {
  std::string composed = m_prefix;
  composed += CF_NameSeparator;
  composed += name;
  return composed;
}

std::string CF_NameComposer::IdName(std::uint32_t id) const {
  char digits[8];
  // IdDigits writes count characters into the 8-byte buffer; the reserve below is exact.
  const std::size_t count = codefolder::IdDigits(id, digits);
  std::string name;
  name.reserve(m_prefix.size() + 1 + count);
  name += m_prefix;
  name += CF_NameSeparator;
  name.append(digits, count);
  return name;
}

std::string CF_NameComposer::FolderTableName() const { return m_prefix + CF_TableMarker; }

}  // namespace kvl

namespace kvl {

CF_NamePrefix::CF_NamePrefix(const CF_NamePrefix& parent, char marker, std::string_view leaf)
    : m_size(parent.m_size + 1 + leaf.size()), m_hash(parent.HashWith(marker, leaf)) {
  char* bytes = m_inline.data();
  if (m_size > kInline) {
    // The heap bytes are left uninitialised; the copies below write all m_size of them.
    m_heap = std::make_unique_for_overwrite<char[]>(m_size);
    bytes = m_heap.get();
  }
  const std::string_view head = parent.Bytes();
  std::copy(head.begin(), head.end(), bytes);
  bytes[head.size()] = marker;
  std::copy(leaf.begin(), leaf.end(), bytes + head.size() + 1);
}

std::uint32_t CF_NamePrefix::ShortHashWith(char marker, std::string_view leaf) const {
  // Builds the full name as a new string and hashes it.
  return CodeFileNameHash(Compose(marker, leaf));
}

std::string CF_NamePrefix::Compose(char marker, std::string_view leaf) const {
  std::string name;
  name.reserve(m_size + 1 + leaf.size());
  name += Bytes();
  name += marker;
  name += leaf;
  return name;
}

}  // namespace kvl
