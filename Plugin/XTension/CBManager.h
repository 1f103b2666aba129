// The callback manager: callback objects by host callback code. One function,
// DispatchCallBack, is registered with the host for every filled code; it
// calls the code's object and stops every exception there.
#pragma once

#include <cstdint>
#include <vector>

#include "XTension/CallBack.h"

class CBManager : public RefObject {
 public:
  static constexpr std::uint32_t kCapacity = 990;

  CBManager();

  // Puts the object into the slot of the code in the process-wide manager,
  // taking over the caller's reference. Refuses (and reports) codes of 990
  // or more; false when refused or when there is no manager any more.
  static bool SetCallBack(std::uint32_t code, Ref<CBGlue> object);

  XTStatus Invoke(std::uint32_t code, void* record, bool report);

  std::uint32_t Capacity() const { return static_cast<std::uint32_t>(slots_.size()); }
  bool IsFilled(std::uint32_t code) const { return code < slots_.size() && slots_[code]; }

 private:
  std::vector<Ref<CBGlue>> slots_;
};

// The process-wide manager: made at the first call, null after shut-down.
CBManager* GetCBManager();

// Registers DispatchCallBack for every filled code, in ascending order.
void RegisterCallBacks();

XTStatus DispatchCallBack(void* record);
XTStatus ShutdownCallBack(void* record);
XTStatus NullCallBack(void* record);

// Releases the process-wide manager and every callback object it holds; later
// managed callbacks answer 0.
void ReleaseCBManager();
