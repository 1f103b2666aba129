// Internal to the compound-file layer: which storage modes (STGM_*) it takes.
// Direct mode only: transacted and the other modes the system does not use
// answer STG_E_INVALIDFUNCTION; malformed flags STG_E_INVALIDFLAG.
#pragma once

#include "platform/ole_types.h"

namespace xtplatform::ole {

struct Access {
  bool read = false;
  bool write = false;
  // A handle may not have access its parent lacks.
  bool Within(const Access& parent) const { return (!read || parent.read) && (!write || parent.write); }
};

enum class ModeUse {
  CreateFile,     // StgCreateDocfile: needs write access
  OpenFile,       // StgOpenStorage: reading only
  CreateElement,  // CreateStream, CreateStorage: STGM_CREATE allowed
  OpenElement,    // OpenStream, OpenStorage
};

// Checks `mode` for a use and gives the access it asks for. Elements must be
// opened STGM_SHARE_EXCLUSIVE, as Windows requires.
HRESULT CheckMode(DWORD mode, ModeUse use, Access& access);

}  // namespace xtplatform::ole
