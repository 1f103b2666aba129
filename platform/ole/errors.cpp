/*
 * Maps an errno value to a storage result: specific errors get their own code, and anything else
 * falls back on the kind of operation, so EIO while reading gives STG_E_READFAULT and while
 * opening STG_E_UNKNOWN.
 */
#include "errors.h"

#include <cerrno>

namespace xtplatform::ole {

HRESULT ResultFromErrno(int error, IoKind kind) {
  switch (error) {
    case 0: return S_OK;
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return STG_E_ACCESSDENIED;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENAMETOOLONG: return STG_E_INVALIDNAME;
    case EBUSY:
    case ETXTBSY: return STG_E_SHAREVIOLATION;
    default: break;
  }
  switch (kind) {
    case IoKind::Read: return STG_E_READFAULT;
    case IoKind::Write: return STG_E_WRITEFAULT;
    case IoKind::Open: break;
  }
  return STG_E_UNKNOWN;
}

}  // namespace xtplatform::ole
