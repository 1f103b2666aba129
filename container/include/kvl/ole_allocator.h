// Container library, structured-storage layer: the task allocator, whose
// memory the platform hands out for element names (STATSTG::pwcsName) and
// which the wrappers use to free them.
#pragma once

#include <cstddef>

#include "kvl/export.h"
#include "kvl/ole_object.h"
#include "platform/ole_storage.h"

namespace kvl {

// Room for characters of type T (char or the 16-bit OLECHAR) from the task
// allocator. An allocator that cannot be had, or an allocation that fails,
// raises OLE_ErrorOutOfMemory.
template <typename T>
class OLEStdAllocator : public OLEObject {
 public:
  OLEStdAllocator();
  OLEStdAllocator(const OLEStdAllocator& other);
  OLEStdAllocator& operator=(const OLEStdAllocator& other);
  ~OLEStdAllocator() override;

  T* Alloc(std::size_t count) const;
  // Frees the memory (null is nothing to free) and nulls the pointer.
  void Free(T*& pointer) const;

 private:
  IMalloc* m_allocator = nullptr;
};

extern template class KVL_API OLEStdAllocator<char>;
extern template class KVL_API OLEStdAllocator<OLECHAR>;

}  // namespace kvl
