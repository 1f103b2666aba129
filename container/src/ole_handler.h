// Internal to the container library: the holder of one reference to a
// platform storage, stream or enumerator. A handler also holds its parent
// storage's handler, so a storage stays open while anything opened under it
// lives, and is released after it.
#pragma once

#include <memory>
#include <utility>

#include "kvl/ole_object.h"
#include "platform/ole_storage.h"

namespace kvl {

struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};

template <typename Interface>
using ComRef = std::unique_ptr<Interface, ComReleaser>;

template <typename Interface>
class OLEHandler {
 public:
  OLEHandler(ComRef<Interface> taken, std::shared_ptr<OLEHandler<IStorage>> parent) noexcept
      : m_parent(std::move(parent)), m_interface(std::move(taken)) {}
  OLEHandler(const OLEHandler&) = delete;
  OLEHandler& operator=(const OLEHandler&) = delete;
  // Members go in reverse order: the interface before its parent.
  ~OLEHandler() = default;

  Interface* Get() const { return m_interface.get(); }
  const std::shared_ptr<OLEHandler<IStorage>>& Parent() const { return m_parent; }

 private:
  std::shared_ptr<OLEHandler<IStorage>> m_parent;
  ComRef<Interface> m_interface;
};

template <typename Interface>
std::shared_ptr<OLEHandler<Interface>> MakeHandler(Interface* taken,
                                                   std::shared_ptr<OLEHandler<IStorage>> parent = nullptr) {
  ComRef<Interface> held(taken);
  return std::make_shared<OLEHandler<Interface>>(std::move(held), std::move(parent));
}

// Raises the error of a failed result; successes (S_FALSE too) pass.
inline void Check(HRESULT result, const OLECHAR* itemName) {
  if (FAILED(result)) OLEObject::Abort(result, itemName);
}

// A name the platform handed out from the task allocator, copied and freed.
std::u16string TakeTaskName(OLECHAR*& name);

}  // namespace kvl
