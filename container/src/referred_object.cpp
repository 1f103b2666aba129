#include "kvl/referred_object.h"

namespace kvl {

std::uint32_t ReferredObject::AddRef() { return ++m_count; }

std::uint32_t ReferredObject::Release() {
  // A count already at 0 belongs to an object being destroyed: the release
  // of a handle it owns must not delete it a second time.
  if (m_count == 0) return 0;
  const std::uint32_t count = --m_count;
  if (count == 0) Delete();
  return count;
}

ReferredObject::~ReferredObject() {
  if (m_count == 1) m_count = 0;
}

void ReferredObject::Delete() { delete this; }

}  // namespace kvl
