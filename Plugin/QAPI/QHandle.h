// HandleBuffer: the owner of one host memory handle, disposed with it.
#pragma once

#include <cstdint>
#include <string>

#include "XTension/RefObject.h"

class HandleBuffer : public CantCopy {
 public:
  HandleBuffer() = default;
  ~HandleBuffer() { Dispose(); }

  // A new handle of `size` bytes in place of the old one; throws
  // std::bad_alloc when the host refuses.
  void Allocate(std::int32_t size);
  void Dispose();
  // Takes over a handle the host made for the caller.
  void Adopt(std::uint32_t handle) {
    Dispose();
    handle_ = handle;
  }
  // 0 for no handle, else the handle's size in bytes.
  std::int32_t HandleInfo() const;

  std::uint32_t Handle() const { return handle_; }
  // The handle's bytes, valid until the handle is resized or disposed.
  void* Data() const;

 private:
  std::uint32_t handle_ = 0;
};

// One line that tells how many memory handles the host keeps and their size
// ("Host memory: 12 handles, 3 KB"); `flags` has no effect. Written into the
// report log at the beginning and end of exports and imports.
void LogHostMemory(std::string& text, std::int32_t flags);
