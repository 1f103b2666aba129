// Platform layer: the Windows and runtime-library file calls the system makes,
// over POSIX. Paths are Windows paths, converted through the drive map.
// Each call can be made to fail from the platform hooks (see hooks.h).
#pragma once

#include <sys/stat.h>  // glibc makes st_mtime a macro for st_mtim.tv_sec; see _stat

#include <cstdint>
#include <ctime>

#include "platform/win_types.h"

inline constexpr unsigned _S_IFMT = 0xF000;
inline constexpr unsigned _S_IFDIR = 0x4000;
inline constexpr unsigned _S_IFREG = 0x8000;

struct _stat {
  unsigned st_mode = 0;
  std::int64_t st_size = 0;
  // Read as st_mtime: the name is glibc's macro for st_mtim.tv_sec.
  timespec st_mtim{};
};

// 0 on success, -1 with errno set (ENOENT when the path does not exist).
int _stat(const char* path, struct _stat* buffer);

BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
// Writes "$TMPDIR\" (default "/tmp") as a Windows path with a trailing '\'.
// Returns its length; when the buffer is too small, the size it needs
// (terminator included) and writes nothing.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

namespace xtplatform {
// Creates one folder that only its owner may enter (mode 0700 here, an
// owner-only access list on Windows). Fails with ERROR_ALREADY_EXISTS when
// anything stands at the path, a symbolic link included, which is never
// followed. Injected faults as for CreateDirectoryA.
BOOL CreatePrivateDirectory(LPCSTR path);
}  // namespace xtplatform
