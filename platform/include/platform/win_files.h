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
// Without it MoveFileExA refuses a destination that exists.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Renames a file (or folder) within its volume, in one step. Anything at
// `to` makes it fail with ERROR_ALREADY_EXISTS unless the flags hold
// MOVEFILE_REPLACE_EXISTING, which lets a file there be replaced.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// Writes "$TMPDIR\" (default "/tmp") as a Windows path with a trailing '\'.
// Returns its length; when the buffer is too small, the size it needs
// (terminator included) and writes nothing.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// ---- folder enumeration ----------------------------------------------------
// Attributes of a found entry. A name that begins with '.' (other than "."
// and "..") is hidden, as such names are on this file system. A symbolic
// link is a reparse point; one to a folder is also a folder, and callers
// that walk folders must not enter it (the enumeration never follows it).
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};  // 100 ns units since 1601, as Windows counts
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char cFileName[MAX_PATH] = {};
  char cAlternateFileName[14] = {};
};

// The first entry that matches `pattern`: a path whose last component may
// hold '*' and '?' (letter case does not count), such as "C:\in\*", or
// the path of one entry. A folder's enumeration also gives "." and ".." and
// comes in name order (letter case aside), as the host's file system gives it.
// INVALID_HANDLE_VALUE when nothing matches (ERROR_FILE_NOT_FOUND, or
// ERROR_PATH_NOT_FOUND when the folder is missing). Names that do not fit
// the record are skipped.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found);
// The next matching entry; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE find);

namespace xtplatform {
// Creates one folder that only its owner may enter (mode 0700 here, an
// owner-only access list on Windows). Fails with ERROR_ALREADY_EXISTS when
// anything stands at the path, a symbolic link included, which is never
// followed. Injected faults as for CreateDirectoryA.
BOOL CreatePrivateDirectory(LPCSTR path);
// Removes a folder with everything in it; a symbolic link inside is removed,
// never followed, and one at the path itself is refused. Injected faults as
// for RemoveDirectoryA.
BOOL RemoveDirectoryTree(LPCSTR path);
}  // namespace xtplatform
