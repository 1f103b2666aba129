// Container library, structured-storage layer: OLE initialised for as long as
// the guard lives (the plug-in object holds one).
#pragma once

#include "kvl/export.h"
#include "platform/win_types.h"

namespace kvl {

class KVL_API OleInitGuard {
 public:
  // With `raise`, a failed initialisation throws the plain int 863.
  explicit OleInitGuard(bool raise = false);
  OleInitGuard(const OleInitGuard&) = delete;
  OleInitGuard& operator=(const OleInitGuard&) = delete;
  // Undoes the initialisation when it succeeded.
  ~OleInitGuard();

  bool Succeeded() const;

 private:
  HRESULT m_result;
};

}  // namespace kvl
