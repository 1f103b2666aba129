#include <cstdio>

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
  char digits[9];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(id));
  return m_prefix + CF_NameSeparator + digits;
}

std::string CF_NameComposer::FolderTableName() const { return m_prefix + CF_TableMarker; }

}  // namespace kvl
