
#include "cf_folder_names.h"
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
