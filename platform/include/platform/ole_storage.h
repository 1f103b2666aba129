// Platform layer: OLE structured storage over real compound files.
// A new file is written as it grows and completed when its last storage,
// stream or enumerator is released, whatever the order, or earlier when a
// storage is committed (IStorage::Commit, the only way to learn whether the
// completion worked); an existing file is opened read-only and read as
// hostile input. Failures are STG_E_* codes.
#pragma once

#include "platform/ole_types.h"

// Reference counting as COM does it: a new interface pointer carries one
// reference, and Release of the last one destroys the object.
struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The task allocator: the memory of names handed out in STATSTG.
struct IMalloc : IUnknown {
  virtual void* Alloc(SIZE_T bytes) = 0;
  virtual void Free(void* memory) = 0;

 protected:
  ~IMalloc() = default;
};

struct IStream : IUnknown {
  // Reads at the seek position; past the end gives fewer bytes (or none) and S_OK.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  // Writes at the seek position, growing the stream; a gap reads as zeros.
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  // Copies count bytes (or up to the end) from this position to the target's.
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  // The same stream with its own seek position.
  virtual HRESULT Clone(IStream** clone) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

 protected:
  ~IStream() = default;
};

// Walks the elements of a storage, in the order the format sorts names.
struct IEnumSTATSTG : IUnknown {
  // S_OK when all `count` were fetched, S_FALSE when the elements ran out.
  virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

// Element names are at most 31 UTF-16 units and are compared as the format
// compares them: shorter first, then unit by unit upper-cased. An element is
// open through one handle at a time (STGM_SHARE_EXCLUSIVE); an open element
// cannot be opened again, replaced, destroyed, renamed or moved.
struct IStorage : IUnknown {
  // STGM_CREATE replaces an element of the same name; without it, an existing
  // name gives STG_E_FILEALREADYEXISTS.
  virtual HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                              DWORD reserved, IStorage** storage) = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** enumerator) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
  virtual HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
  // Copies (STGMOVE_COPY) or moves (STGMOVE_MOVE) an element into a storage
  // of this or another file, under a new name that must not exist there yet.
  virtual HRESULT MoveElementTo(const OLECHAR* name, IStorage* destination, const OLECHAR* newName,
                                DWORD flags) = 0;
  // Direct mode has nothing to merge: Commit completes the whole file now
  // (its tables, directory and header) and answers whether that worked,
  // where the completion at the last release has nobody to tell. A file
  // whose write failed before answers that failure; so does every later
  // Commit. Reading files have nothing to commit.
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

 protected:
  ~IStorage() = default;
};

// Creates a compound file at a Windows path (converted through the drive map;
// the UTF-16 path is taken as the ANSI code page's characters, as the narrow
// file calls see them). Needs write access; STGM_CREATE replaces an existing
// file. The file is complete when the last handle on it is released.
HRESULT StgCreateDocfile(const OLECHAR* path, DWORD mode, DWORD reserved, IStorage** storage);

// Opens an existing compound file for reading (versions 3 and 4). A file that
// is not a compound file gives STG_E_FILEALREADYEXISTS; a damaged one
// STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT. Writing to an existing file and
// transacted mode answer STG_E_INVALIDFUNCTION.
HRESULT StgOpenStorage(const OLECHAR* path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage);

// The task allocator (context MEMCTX_TASK), and the free of its memory.
HRESULT CoGetMalloc(DWORD context, IMalloc** allocator);
void CoTaskMemFree(void* memory);

// The first call on a thread answers S_OK, nested calls S_FALSE; storage does
// not need it, but the system pairs them.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
