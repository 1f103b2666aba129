// A list of attribute pairs set together, with the pool ids found for it.
#include <utility>

#include "kvl/dn_kvl.h"

namespace DN_KVL::Export {

AttrList::AttrList() = default;
AttrList::~AttrList() = default;
AttrList::AttrList(AttrList&& other) noexcept = default;
AttrList& AttrList::operator=(AttrList&& other) noexcept = default;

void AttrList::Add(std::u16string_view name, std::u16string_view value) {
  m_pairs.push_back({name, m_values.size(), value.size()});
  m_values.append(value);
  m_ids.push_back({});
}

AttrList::Ids* AttrList::IdsFor(const Ref<RefObject>& stamp) const {
  if (m_stamp.Get() != stamp.Get()) {
    m_stamp = stamp;
    m_ids.assign(m_pairs.size(), Ids{});
    m_held = {};
  }
  return m_ids.data();
}

}  // namespace DN_KVL::Export
