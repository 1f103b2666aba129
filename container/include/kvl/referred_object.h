// Container library, typed-field layer: the intrusive reference count under
// every folder, field, bundle and storage object of the upper layers, and
// the handle that holds one reference. An object starts with one reference,
// its creator's; a creating call hands it to the caller's handle, which
// releases it when it goes. Counts are plain integers: one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "kvl/export.h"

namespace kvl {

class KVL_API ReferredObject {
 public:
  // Returns the new count.
  virtual std::uint32_t AddRef();
  // Returns the new count; the object is deleted when it reaches 0.
  virtual std::uint32_t Release();
  virtual ~ReferredObject();

  ReferredObject(const ReferredObject&) = delete;
  ReferredObject& operator=(const ReferredObject&) = delete;

 protected:
  ReferredObject() = default;
  virtual void Delete();

 private:
  std::uint32_t m_count = 1;
};

template <typename T>
class KVL_Handle {
 public:
  KVL_Handle() noexcept = default;
  KVL_Handle(std::nullptr_t) noexcept {}
  // Adopts the reference the object was created with (no AddRef).
  explicit KVL_Handle(T* object) noexcept : m_object(object) {}
  KVL_Handle(const KVL_Handle& other) noexcept : m_object(other.m_object) {
    if (m_object != nullptr) m_object->AddRef();
  }
  KVL_Handle(KVL_Handle&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  KVL_Handle(const KVL_Handle<U>& other) noexcept : m_object(other.get()) {
    if (m_object != nullptr) m_object->AddRef();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  KVL_Handle(KVL_Handle<U>&& other) noexcept : m_object(other.Detach()) {}
  ~KVL_Handle() {
    if (m_object != nullptr) m_object->Release();
  }

  // The new target gains its reference before the old one loses its own,
  // so assigning a handle to itself (or to one of its owners) is safe.
  KVL_Handle& operator=(const KVL_Handle& other) noexcept {
    if (other.m_object != nullptr) other.m_object->AddRef();
    T* const previous = std::exchange(m_object, other.m_object);
    if (previous != nullptr) previous->Release();
    return *this;
  }
  KVL_Handle& operator=(KVL_Handle&& other) noexcept {
    if (this != &other) {
      T* const previous = std::exchange(m_object, std::exchange(other.m_object, nullptr));
      if (previous != nullptr) previous->Release();
    }
    return *this;
  }
  KVL_Handle& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  void Reset() noexcept {
    if (T* const previous = std::exchange(m_object, nullptr)) previous->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() noexcept { return std::exchange(m_object, nullptr); }

  T* get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  explicit operator bool() const noexcept { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

// A handle on a newly made object, taking its first reference.
template <typename T, typename... Args>
KVL_Handle<T> MakeReferred(Args&&... args) {
  return KVL_Handle<T>(new T(std::forward<Args>(args)...));
}

}  // namespace kvl
