/*
 * Keeps one process-wide table of 990 callback slots. GetCBManager makes it on first use, and
 * ReleaseCBManager drops it for good. SetCallBack fills slots, and RegisterCallBacks gives the
 * host DispatchCallBack for each filled code. DispatchCallBack reads the code from the record's
 * first 32 bits and sends the record to that slot's object. Exceptions stop here and become
 * reports, so the host only sees a status.
 */
#include "XTension/CBManager.h"

#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/HostRegistration.h"

namespace {

CBManager* manager = nullptr;
// Set by the first build and also by shut-down, so GetCBManager cannot make a second manager once
// the first is released.
bool managerBuilt = false;

}  // namespace

CBManager::CBManager() : slots_(kCapacity) {}

CBManager* GetCBManager() {
  if (!managerBuilt) {
    manager = new CBManager;  // owned by its reference count; released at shut-down
    managerBuilt = true;
  }
  return manager;
}

bool CBManager::SetCallBack(std::uint32_t code, Ref<CBGlue> object) {
  CBManager* const target = GetCBManager();
  if (!target) return false;
  // Codes 0 to 989 are accepted. 990 and above are refused and reported as kErrWrongParameter.
  if (code >= target->slots_.size()) {
    ReportError(kErrWrongParameter);
    return false;
  }
  Ref<CBGlue>& slot = target->slots_[code];
  if (slot.Get() != object.Get()) slot = std::move(object);
  return true;
}

XTStatus CBManager::Invoke(std::uint32_t code, void* record, bool report) {
  try {
    if (code < slots_.size() && slots_[code]) {
      const Ref<CBGlue> object = slots_[code];  // stays alive if the handler re-enters
      return object->Call(record);
    }
    if (report) ReportCallBackFailed(DurnoException(kErrWrongParameter));
  } catch (...) {
    ReportCaughtException();
  }
  return 0;
}

void RegisterCallBacks() {
  const CBManager* const target = GetCBManager();
  if (!target) return;
  for (std::uint32_t code = 0; code < target->Capacity(); ++code) {
    if (target->IsFilled(code)) RegisterCallBack(code, &DispatchCallBack, xtapi::kDefaultPriority);
  }
}

XTStatus DispatchCallBack(void* record) {
  try {
    if (!record) return 0;
    CBManager* const target = GetCBManager();
    if (!target) return 0;  // after shut-down nothing is managed any more
    return target->Invoke(*static_cast<const std::uint32_t*>(record), record, true);
  } catch (...) {
    ReportCaughtException();  // the manager could not be made
    return 0;
  }
}

XTStatus NullCallBack(void*) { return 0; }

void ReleaseCBManager() {
  managerBuilt = true;  // never built again in this run
  if (CBManager* const old = manager) {
    manager = nullptr;
    old->Release();
  }
}
