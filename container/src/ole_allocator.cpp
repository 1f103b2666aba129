/*
 * A typed allocator over the COM task allocator. Each instance holds one counted reference to the
 * IMalloc from CoGetMalloc, and copies add a reference. Failures go to Abort with E_OUTOFMEMORY.
 */
#include "kvl/ole_allocator.h"

#include <limits>

namespace kvl {

template <typename T>
OLEStdAllocator<T>::OLEStdAllocator() {
  if (FAILED(CoGetMalloc(MEMCTX_TASK, &m_allocator)) || m_allocator == nullptr) Abort(E_OUTOFMEMORY, nullptr);
}

template <typename T>
OLEStdAllocator<T>::OLEStdAllocator(const OLEStdAllocator& other) : OLEObject(other), m_allocator(other.m_allocator) {
  m_allocator->AddRef();
}

template <typename T>
OLEStdAllocator<T>& OLEStdAllocator<T>::operator=(const OLEStdAllocator& other) {
  // AddRef comes before Release, so assigning an allocator to itself never drops the last
  // reference.
  other.m_allocator->AddRef();
  m_allocator->Release();
  m_allocator = other.m_allocator;
  return *this;
}

template <typename T>
OLEStdAllocator<T>::~OLEStdAllocator() {
  m_allocator->Release();
}

template <typename T>
T* OLEStdAllocator<T>::Alloc(std::size_t count) const {
  // Rejects counts whose byte size would overflow size_t.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) Abort(E_OUTOFMEMORY, nullptr);
  void* const memory = m_allocator->Alloc(count * sizeof(T));
  if (memory == nullptr) Abort(E_OUTOFMEMORY, nullptr);
  return static_cast<T*>(memory);
}

template <typename T>
void OLEStdAllocator<T>::Free(T*& pointer) const {
  // The caller's pointer is cleared, so a second Free does nothing.
  if (pointer != nullptr) m_allocator->Free(pointer);
  pointer = nullptr;
}

template class OLEStdAllocator<char>;
template class OLEStdAllocator<OLECHAR>;

}  // namespace kvl
