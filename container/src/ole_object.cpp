/*
 * Maps platform HRESULTs to the library's error numbers and raises them through Error. Also checks
 * whether a path exists or opens as a compound file, and copies and frees names the platform
 * allocates.
 */
#include "kvl/ole_object.h"

#include "kvl/failure_report.h"
#include "kvl/ole_string.h"
#include "ole_handler.h"
#include "platform/ole.h"
#include "platform/win_files.h"

namespace kvl {

int OLEErrorNumber(HRESULT result) {
  switch (result) {
    // S_FALSE is a success code, yet it has its own number. Other successes map to 0, and failures
    // not listed map to OLE_ErrorUnknown.
    case S_FALSE: return OLE_ErrorFalse;
    case STG_E_INVALIDNAME: return OLE_ErrorInvalidName;
    case E_INVALIDARG:
    case STG_E_INVALIDPARAMETER: return OLE_ErrorInvalidArgument;
    case STG_E_INVALIDPOINTER: return OLE_ErrorInvalidPointer;
    case STG_E_INVALIDFUNCTION:
    case STG_E_INVALIDFLAG: return OLE_ErrorInvalidFunction;
    case STG_E_OLDFORMAT:
    case STG_E_OLDDLL: return OLE_ErrorOldFormat;
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND: return OLE_ErrorNotFound;
    case STG_E_ACCESSDENIED:
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION: return OLE_ErrorAccessDenied;
    case STG_E_FILEALREADYEXISTS: return OLE_ErrorAlreadyExists;
    case STG_E_REVERTED: return OLE_ErrorReverted;
    case STG_E_CANTSAVE: return OLE_ErrorCantSave;
    case STG_E_MEDIUMFULL: return OLE_ErrorMediumFull;
    case STG_E_WRITEFAULT: return OLE_ErrorWriteFault;
    case STG_E_TOOMANYOPENFILES: return OLE_ErrorTooManyOpenFiles;
    case E_UNEXPECTED: return OLE_ErrorUnexpected;
    case E_OUTOFMEMORY:
    case STG_E_INSUFFICIENTMEMORY: return OLE_ErrorOutOfMemory;
    default: return SUCCEEDED(result) ? 0 : OLE_ErrorUnknown;
  }
}

OLEObject::~OLEObject() = default;

void OLEObject::Abort(HRESULT result, const OLECHAR* itemName) {
  const int number = OLEErrorNumber(result);
  // A success code without its own number still raises OLE_ErrorUnknown, and a null item name is
  // reported as an empty string.
  Error(number != 0 ? number : OLE_ErrorUnknown, itemName != nullptr ? itemName : u"");
}

bool OLEObject::Exists(const char* path) {
  struct _stat ignored;
  return path != nullptr && _stat(path, &ignored) == 0;
}

bool OLEObject::IsStorage(const char* path) {
  const OLEString name(path);
  IStorage* opened = nullptr;
  const HRESULT result = StgOpenStorage(name, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &opened);
  if (SUCCEEDED(result)) {
    opened->Release();
    return true;
  }
  // These results mean a file that is not a compound file, so the answer is false. Any other
  // failure, such as a missing file, is raised.
  if (result == STG_E_FILEALREADYEXISTS || result == STG_E_OLDFORMAT || result == STG_E_OLDDLL) return false;
  Abort(result, name);
}

std::u16string TakeTaskName(OLECHAR*& name) {
  if (name == nullptr) return {};
  // The caller's pointer is nulled first, and CoTaskMemFree frees the buffer only after the string
  // copy is made.
  std::unique_ptr<OLECHAR, decltype(&CoTaskMemFree)> owned(std::exchange(name, nullptr), CoTaskMemFree);
  return owned.get();
}

}  // namespace kvl
