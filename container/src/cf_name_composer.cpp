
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
  // The id in uppercase hexadecimal, lowest digit last.
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[id & 0xF];
    id >>= 4;
  } while (id != 0);
  std::string name;
  name.reserve(m_prefix.size() + 1 + count);
  name += m_prefix;
  name += CF_NameSeparator;
  while (count > 0) name += digits[--count];
  return name;
}

std::string CF_NameComposer::FolderTableName() const { return m_prefix + CF_TableMarker; }

}  // namespace kvl
