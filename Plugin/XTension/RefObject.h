// Reference counting and singletons shared by the plug-in's classes.
// RefObject carries one count (classes derive from it virtually, so an object
// has one count whichever interface reaches it); Ref is the counted holder;
// ClassObject keeps the one live instance of a class reachable.
#pragma once

#include "kvl/ref_object.h"

// The one live instance of class C: set while a C object exists.
template <typename C>
class ClassObject : public virtual RefObject {
 public:
  static Ref<C> Instance() { return Ref<C>::Share(instance_ ? static_cast<C*>(instance_) : nullptr); }

 protected:
  // Kept as the base pointer: the C part is not built yet when this runs.
  ClassObject() { instance_ = this; }
  ~ClassObject() override { instance_ = nullptr; }

 private:
  static inline ClassObject* instance_ = nullptr;
};
