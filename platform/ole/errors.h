// Internal to the compound-file layer: system errors as storage result codes,
// and the guard that keeps C++ exceptions from crossing the Windows-style API.
#pragma once

#include <new>

#include "platform/ole_types.h"

namespace xtplatform::ole {

// What was being done when errno was set: it decides the code for errors
// without a closer match (an I/O error is a read or a write fault).
enum class IoKind { Open, Read, Write };

HRESULT ResultFromErrno(int error, IoKind kind);

// The storage result of a Windows error, as Windows forms it: STG_E_* codes
// are the facility's failures carrying the error in their low word.
constexpr HRESULT ResultFromWindowsError(DWORD error) {
  return static_cast<HRESULT>(0x80030000u | (error & 0xFFFFu));
}

// Runs `body` (returning HRESULT); an exhausted heap becomes
// STG_E_INSUFFICIENTMEMORY and any other exception STG_E_UNKNOWN.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return STG_E_UNKNOWN;
  }
}

}  // namespace xtplatform::ole
