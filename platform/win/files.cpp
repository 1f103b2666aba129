/*
 * Provides Win32 file calls on top of POSIX. Each call first takes any injected fault, then
 * converts the Windows path with ToNativePath, runs the native call, and maps errno into a Windows
 * error kept in lastError. Failures that no POSIX call reported also set errno, through
 * FailWithErrno. _stat reports only through errno, as the C runtime does.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "native_files.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/win_files.h"

namespace {

// Windows keeps the last error per thread; the system runs on the host's one
// thread. No thread-local storage: the plug-ins that carry this layer are
// unloaded with dlclose, and the leak checker reads the thread-local blocks
// of unloaded libraries as if they were still there.
DWORD lastError = ERROR_SUCCESS;

// Several errno values share one Windows error, and any value not listed becomes
// ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_INVALID_FUNCTION;
  }
}

BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

// The runtime's error number for a failure that no POSIX call reported (an
// injected fault, an unmapped drive), so callers that print strerror(errno)
// after a failed call name that failure rather than an older one.
int ErrnoFromError(DWORD error) {
  // This is not an exact inverse of ErrorFromErrno: ENOTDIR becomes ERROR_PATH_NOT_FOUND, which
  // maps back to ENOENT.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME: return ENAMETOOLONG;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
  }
}

BOOL FailWithErrno(DWORD error) {
  errno = ErrnoFromError(error);
  return Fail(error);
}

// Runs one file call: injected fault, path conversion, then the POSIX call.
template <typename Call>
BOOL RunFileCall(xtplatform::FileOp op, LPCSTR path, Call call) {
  DWORD injected = 0;
  // The injected fault is taken before the arguments are checked, so it fires even for a null
  // path.
  if (xtplatform::TakeInjectedFault(op, injected)) return FailWithErrno(injected);
  if (!path) return FailWithErrno(ERROR_INVALID_PARAMETER);
  const auto native = xtplatform::ToNativePath(path);
  // A path that converts to an empty string counts as not found.
  if (!native || native->empty()) return FailWithErrno(ERROR_PATH_NOT_FOUND);
  // The native call returns non-zero on failure, and errno is read straight after it, before
  // anything else can change it.
  if (call(native->c_str()) != 0) return Fail(ErrorFromErrno(errno));
  lastError = ERROR_SUCCESS;
  return TRUE;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

int _stat(const char* path, struct _stat* buffer) {
  DWORD injected = 0;
  // Whatever error was injected, _stat fails here with ENOENT, and lastError is left alone.
  if (xtplatform::TakeInjectedFault(xtplatform::FileOp::Stat, injected)) {
    errno = ENOENT;
    return -1;
  }
  if (!path || !buffer) {
    errno = EINVAL;
    return -1;
  }
  const auto native = xtplatform::ToNativePath(path);
  if (!native || native->empty()) {
    errno = ENOENT;
    return -1;
  }
  xtplatform::native::StatResult info;
  if (xtplatform::native::Stat(native->c_str(), info) != 0) return -1;
  // Only the directory and regular-file bits are set, so other kinds of entry report neither one.
  buffer->st_mode = (info.isDirectory ? _S_IFDIR : 0) | (info.isRegular ? _S_IFREG : 0) | info.permissions;
  buffer->st_size = info.size;
  buffer->st_mtim = timespec{info.modified, info.modifiedNanoseconds};
  return 0;
}

// The security argument is ignored.
BOOL CreateDirectoryA(LPCSTR path, void*) {
  return RunFileCall(xtplatform::FileOp::CreateDirectory, path, xtplatform::native::MakeDirectory);
}

// Shares the CreateDirectory fault with CreateDirectoryA, so one injected fault stops whichever of
// the two runs first.
BOOL xtplatform::CreatePrivateDirectory(LPCSTR path) {
  return RunFileCall(xtplatform::FileOp::CreateDirectory, path, xtplatform::native::MakePrivateDirectory);
}

BOOL xtplatform::RemoveDirectoryTree(LPCSTR path) {
  return RunFileCall(xtplatform::FileOp::RemoveDirectory, path, xtplatform::native::RemoveTree);
}

BOOL RemoveDirectoryA(LPCSTR path) {
  return RunFileCall(xtplatform::FileOp::RemoveDirectory, path, xtplatform::native::RemoveDirectory);
}

BOOL DeleteFileA(LPCSTR path) {
  return RunFileCall(xtplatform::FileOp::DeleteFile, path, xtplatform::native::DeleteFile);
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  DWORD injected = 0;
  if (xtplatform::TakeInjectedFault(xtplatform::FileOp::MoveFile, injected)) return FailWithErrno(injected);
  if (!from || !to) return FailWithErrno(ERROR_INVALID_PARAMETER);
  const auto nativeFrom = xtplatform::ToNativePath(from);
  const auto nativeTo = xtplatform::ToNativePath(to);
  // Both paths are converted before either is checked, so one error covers a bad source or a bad
  // destination.
  if (!nativeFrom || nativeFrom->empty() || !nativeTo || nativeTo->empty()) {
    return FailWithErrno(ERROR_PATH_NOT_FOUND);
  }
  // Only MOVEFILE_REPLACE_EXISTING is read; any other flag is ignored.
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  if (xtplatform::native::Rename(nativeFrom->c_str(), nativeTo->c_str(), replace) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  lastError = ERROR_SUCCESS;
  return TRUE;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  DWORD injected = 0;
  if (xtplatform::TakeInjectedFault(xtplatform::FileOp::GetTempPath, injected)) {
    // An injected fault sets lastError but not errno, and the call returns 0.
    lastError = injected;
    return 0;
  }
  // An unset or empty TMPDIR falls back to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string path = xtplatform::ToWindowsPath(tmp && *tmp ? tmp : "/tmp");
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  // A buffer that is too small is left untouched, and the call returns the size needed including
  // the terminator. On success the length without the terminator is returned. For example, a
  // 7-character path with bufferLength 7 returns 8; with bufferLength 8 it copies the path and
  // returns 7.
  if (!buffer || bufferLength < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  lastError = ERROR_SUCCESS;
  return static_cast<DWORD>(path.size());
}
