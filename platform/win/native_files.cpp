#include "native_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace xtplatform::native {

int Stat(const char* nativePath, StatResult& result) {
  struct stat info {};
  if (::stat(nativePath, &info) != 0) return -1;
  result.isDirectory = S_ISDIR(info.st_mode);
  result.isRegular = S_ISREG(info.st_mode);
  result.permissions = info.st_mode & 0777;
  result.size = info.st_size;
  result.modified = info.st_mtim.tv_sec;
  result.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return 0;
}

int MakeDirectory(const char* nativePath) { return ::mkdir(nativePath, 0777); }

// mkdir never follows a symbolic link at the path; the umask can only take
// rights away.
int MakePrivateDirectory(const char* nativePath) { return ::mkdir(nativePath, 0700); }

int RemoveDirectory(const char* nativePath) { return ::rmdir(nativePath); }

int Rename(const char* from, const char* to, bool replace) {
  if (replace) return ::rename(from, to);
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system that cannot refuse in the rename itself: looked at first,
  // which leaves a moment in which another writer may come between.
  struct stat info {};
  if (::lstat(to, &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}

int DeleteFile(const char* nativePath) {
  struct stat info {};
  if (::lstat(nativePath, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EACCES;
    return -1;
  }
  return ::unlink(nativePath);
}

int RemoveTree(const char* nativePath) {
  struct stat info {};
  if (::lstat(nativePath, &info) != 0) return -1;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  std::error_code error;
  std::filesystem::remove_all(nativePath, error);
  if (error) {
    errno = error.value();
    return -1;
  }
  return 0;
}

}  // namespace xtplatform::native
