// StgCreateDocfile and StgOpenStorage: the root storage of a file.
#include <string>

#include "errors.h"
#include "platform/paths.h"
#include "storage.h"
#include "windows_1252.h"

namespace xtplatform::ole {
namespace {

// Windows caps a path at this many units.
constexpr std::size_t kMaxPathUnits = 32767;

// The native path of a UTF-16 Windows path. The narrow file calls take paths
// as ANSI bytes, so the path goes through the same code page: both then name
// the same file.
HRESULT NativePathOf(const OLECHAR* path, std::u16string& windowsPath, std::string& nativePath) {
  // The same units go into windowsPath, which is appended to and not cleared, so the document
  // keeps the path as given.
  std::string narrow;
  for (std::size_t i = 0; path[i] != 0; ++i) {
    // Reached only when a unit exists at index 32767, so paths of up to 32767 units pass.
    if (i == kMaxPathUnits) return STG_E_INVALIDNAME;
    const auto byte = ToWindows1252(path[i]);
    // A unit with no byte in the code page rejects the path. WideCharToMultiByte would put its
    // fallback there instead.
    if (!byte) return STG_E_INVALIDNAME;
    narrow.push_back(static_cast<char>(*byte));
    windowsPath.push_back(path[i]);
  }
  if (narrow.empty()) return STG_E_INVALIDNAME;
  const auto native = ToNativePath(narrow);
  // A path the native side cannot name, or names as empty, is reported as not found.
  if (!native || native->empty()) return STG_E_PATHNOTFOUND;
  nativePath = *native;
  return S_OK;
}

}  // namespace
}  // namespace xtplatform::ole

using xtplatform::ole::Access;
using xtplatform::ole::ComPtr;
using xtplatform::ole::Document;
using xtplatform::ole::MakeObject;
using xtplatform::ole::ModeUse;
using xtplatform::ole::NativeFile;
using xtplatform::ole::StorageObject;

HRESULT StgCreateDocfile(const OLECHAR* path, DWORD mode, DWORD reserved, IStorage** storage) {
  return xtplatform::ole::Guarded([&] {
    // Checked first, so every later failure can leave *storage null.
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (reserved != 0) return STG_E_INVALIDPARAMETER;
    Access access;
    // Rejects a mode not allowed for creating a file and fills `access` from it.
    HRESULT result = xtplatform::ole::CheckMode(mode, ModeUse::CreateFile, access);
    if (FAILED(result)) return result;
    // Without a path Windows makes a temporary file; the system never asks.
    if (!path) return STG_E_INVALIDFUNCTION;
    std::u16string windowsPath;
    std::string nativePath;
    result = xtplatform::ole::NativePathOf(path, windowsPath, nativePath);
    if (FAILED(result)) return result;
    NativeFile file;
    // Passes along whether STGM_CREATE is set.
    result = NativeFile::Create(nativePath, (mode & STGM_CREATE) != 0, file);
    if (FAILED(result)) return result;
    auto document = Document::CreateNew(std::move(file), std::move(windowsPath));
    // Root is taken here because `document` is moved into the call below.
    auto root = document->Root();
    *storage = MakeObject<StorageObject>(std::move(document), std::move(root), ComPtr<StorageObject>(), mode, access)
                   .Detach();
    return S_OK;
  });
}

HRESULT StgOpenStorage(const OLECHAR* path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage) {
  return xtplatform::ole::Guarded([&] {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    // Any priority storage, exclusion list or reserved value is refused.
    if (priority || exclude || reserved != 0) return STG_E_INVALIDPARAMETER;
    Access access;
    HRESULT result = xtplatform::ole::CheckMode(mode, ModeUse::OpenFile, access);
    if (FAILED(result)) return result;
    // Unlike StgCreateDocfile, a missing path counts as a bad name.
    if (!path) return STG_E_INVALIDNAME;
    std::u16string windowsPath;
    std::string nativePath;
    result = xtplatform::ole::NativePathOf(path, windowsPath, nativePath);
    if (FAILED(result)) return result;
    NativeFile file;
    // The file is opened for reading, whatever the mode asks.
    result = NativeFile::OpenForReading(nativePath, file);
    if (FAILED(result)) return result;
    std::shared_ptr<Document> document;
    // On failure no object is made and *storage stays null.
    result = Document::Load(std::move(file), std::move(windowsPath), document);
    if (FAILED(result)) return result;
    auto root = document->Root();
    *storage = MakeObject<StorageObject>(std::move(document), std::move(root), ComPtr<StorageObject>(), mode, access)
                   .Detach();
    return S_OK;
  });
}
