// Reference counting shared by the container library's interfaces and the
// plug-in: RefObject carries one count (interfaces derive from it virtually,
// so an object has one count whichever interface reaches it); Ref is the
// counted holder. Counts are plain integers: one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kvl/export.h"

class CantCopy {
 public:
  CantCopy(const CantCopy&) = delete;
  CantCopy& operator=(const CantCopy&) = delete;

 protected:
  CantCopy() = default;
  ~CantCopy() = default;
};

class KVL_API RefObject : public CantCopy {
 public:
  RefObject() = default;
  virtual void Release() {
    if (--count_ == 0) delete this;
  }
  virtual ~RefObject() = default;

  void AddRef() { ++count_; }
  std::int32_t RefCount() const { return count_; }

 private:
  std::int32_t count_ = 1;
};

// A counted pointer. Null is allowed everywhere.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller owns (a new object's first one).
  static Ref Adopt(T* object) { return Ref(object); }
  // Adds a reference of its own.
  static Ref Share(T* object) {
    if (object) object->AddRef();
    return Ref(object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  template <typename U>
  Ref(const Ref<U>& other) : object_(other.Get()) {
    if (object_) object_->AddRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(const Ref& other) {
    T* const old = object_;
    object_ = other.object_;
    if (object_) object_->AddRef();
    if (old) old->Release();
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() {
    if (T* const old = std::exchange(object_, nullptr)) old->Release();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}
