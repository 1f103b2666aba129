/*
 * Holds two pieces of file-level state that later calls read: the host's registration record and
 * the table of custom callback codes. RegisterCallBack returns kPluginFailure until
 * KeepRegistrationRecord has stored a record that has a register function.
 */
#include "XTension/HostRegistration.h"

namespace {

const xtapi::XTRegistrationRec* registrationRecord = nullptr;

// CustomCodeVariable hands out addresses into this array, so these starting values stay in place
// until something writes through those addresses.
std::uint32_t customCodes[kCustomCodeCount] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 6};

}  // namespace

void KeepRegistrationRecord(const xtapi::XTRegistrationRec* record) { registrationRecord = record; }

const xtapi::XTRegistrationRec* RegistrationRecord() { return registrationRecord; }

XTStatus RegisterCallBack(std::uint32_t code, xtapi::XTCallbackHandler handler, std::uint32_t priority) {
  if (!registrationRecord || !registrationRecord->registerCallback) return xtapi::kPluginFailure;
  return registrationRecord->registerCallback(code, handler, xtapi::kCallbackKind, priority, 0);
}

// `n` is not range-checked and must be 0..14.
std::uint32_t CustomCode(int n) { return customCodes[n]; }

std::uint32_t* CustomCodeVariable(int n) { return &customCodes[n]; }
