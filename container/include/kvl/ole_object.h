// Container library, structured-storage layer: the common root of the
// wrappers over the platform's compound files, and the one place where a
// storage result becomes a library error. Every failed storage call raises a
// FilterException numbered below; absence (a missing element asked about by
// StorageExists or StreamExists) is an answer, not a failure.
#pragma once

#include "kvl/export.h"
#include "platform/ole_types.h"

namespace kvl {

// The storage mode flags of the platform, passed through. The library opens
// for reading (CD_OpenRead) or creates and writes (CD_OpenCreate); the share
// flags are added by the wrappers.
using CD_OpenMode = DWORD;
inline constexpr CD_OpenMode CD_OpenRead = STGM_READ;
inline constexpr CD_OpenMode CD_OpenCreate = STGM_CREATE | STGM_WRITE;

// Error numbers of storage results.
inline constexpr int OLE_ErrorUnknown = 32769;         // any result not listed
inline constexpr int OLE_ErrorOutOfMemory = 32773;     // E_OUTOFMEMORY, STG_E_INSUFFICIENTMEMORY
inline constexpr int OLE_ErrorInvalidName = 33000;     // STG_E_INVALIDNAME
inline constexpr int OLE_ErrorInvalidArgument = 33001; // E_INVALIDARG, STG_E_INVALIDPARAMETER
inline constexpr int OLE_ErrorInvalidPointer = 33003;  // STG_E_INVALIDPOINTER
inline constexpr int OLE_ErrorInvalidFunction = 33004; // STG_E_INVALIDFUNCTION, STG_E_INVALIDFLAG
inline constexpr int OLE_ErrorOldFormat = 33005;       // STG_E_OLDFORMAT, STG_E_OLDDLL: not a compound file
inline constexpr int OLE_ErrorNotFound = 33006;        // STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND
inline constexpr int OLE_ErrorAccessDenied = 33007;    // access, share and lock violations
inline constexpr int OLE_ErrorAlreadyExists = 33008;   // STG_E_FILEALREADYEXISTS
inline constexpr int OLE_ErrorReverted = 33009;        // STG_E_REVERTED: the object is no longer usable
inline constexpr int OLE_ErrorFalse = 33010;           // S_FALSE where success was needed
inline constexpr int OLE_ErrorCantSave = 33011;        // STG_E_CANTSAVE, also a write that took less
inline constexpr int OLE_ErrorMediumFull = 33012;      // STG_E_MEDIUMFULL
inline constexpr int OLE_ErrorWriteFault = 33013;      // STG_E_WRITEFAULT
inline constexpr int OLE_ErrorTooManyOpenFiles = 33014;
inline constexpr int OLE_ErrorUnexpected = 33015;      // E_UNEXPECTED

// The error number of a storage result; 0 for a success other than S_FALSE.
KVL_API int OLEErrorNumber(HRESULT result);

class KVL_API OLEObject {
 public:
  virtual ~OLEObject();

  // Raises the error of `result`. The item name (null for none) names the
  // element or path the failed call was about.
  [[noreturn]] static void Abort(HRESULT result, const OLECHAR* itemName);
  // Whether something exists at a Windows path.
  static bool Exists(const char* path);
  // Whether the file at a Windows path is a compound file; a missing or
  // unreadable file raises its error.
  static bool IsStorage(const char* path);

 protected:
  OLEObject() = default;
  OLEObject(const OLEObject&) = default;
  OLEObject& operator=(const OLEObject&) = default;
};

}  // namespace kvl
