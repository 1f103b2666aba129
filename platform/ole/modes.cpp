/*
 * Validates a STGM mode word in a fixed order. Unknown bits, the access value 3 and share values
 * above STGM_SHARE_DENY_NONE are malformed, STGM_CREATE is refused outside creation, and
 * unsupported modes fail as an invalid function. Element opens must also be exclusive.
 */
#include "modes.h"

namespace xtplatform::ole {
namespace {

constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kUnusedModes = STGM_TRANSACTED | STGM_CONVERT | STGM_PRIORITY | STGM_NOSCRATCH |
                               STGM_NOSNAPSHOT | STGM_DIRECT_SWMR | STGM_DELETEONRELEASE | STGM_SIMPLE;
constexpr DWORD kKnownBits = kAccessMask | kShareMask | STGM_CREATE | kUnusedModes;

}  // namespace

HRESULT CheckMode(DWORD mode, ModeUse use, Access& access) {
  const DWORD accessBits = mode & kAccessMask;
  const DWORD share = mode & kShareMask;
  if ((mode & ~kKnownBits) != 0 || accessBits == kAccessMask || share > STGM_SHARE_DENY_NONE) {
    return STG_E_INVALIDFLAG;
  }
  const bool creating = use == ModeUse::CreateFile || use == ModeUse::CreateElement;
  if ((mode & STGM_CREATE) != 0 && !creating) return STG_E_INVALIDFLAG;
  if ((mode & kUnusedModes) != 0) return STG_E_INVALIDFUNCTION;
  const bool element = use == ModeUse::CreateElement || use == ModeUse::OpenElement;
  if (element && share != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  // Access value 0 (STGM_READ) gives read only, 1 (STGM_WRITE) gives write only, and 2
  // (STGM_READWRITE) gives both.
  access.read = accessBits != STGM_WRITE;
  access.write = accessBits != STGM_READ;
  if (use == ModeUse::CreateFile && !access.write) return STG_E_INVALIDFLAG;
  // Access is already filled in here, so a file opened with STGM_READWRITE fails with it set.
  if (use == ModeUse::OpenFile && access.write) return STG_E_INVALIDFUNCTION;
  return S_OK;
}

}  // namespace xtplatform::ole
