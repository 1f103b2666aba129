// Callback objects: what the callback manager calls for a host callback code.
#pragma once

#include "XTension/HostApi.h"
#include "XTension/RefObject.h"

class CBGlue : public virtual RefObject {
 public:
  virtual XTStatus Call(void* record) = 0;
};

// A callback object for records of type T (a pointer to a host record).
template <typename T>
class CallBack : public CBGlue {
 public:
  XTStatus Call(void* record) override { return Handle(static_cast<T>(record)); }
  virtual XTStatus Handle(T record) = 0;
};
