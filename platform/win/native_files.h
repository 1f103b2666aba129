// Internal to the platform layer: the POSIX side of the file calls, kept apart
// from win_files.h because <sys/stat.h> defines st_mtime as a macro.
#pragma once

#include <cstdint>
#include <ctime>

namespace xtplatform::native {

struct StatResult {
  bool isDirectory = false;
  bool isRegular = false;
  unsigned permissions = 0;
  std::int64_t size = 0;
  std::time_t modified = 0;
  long modifiedNanoseconds = 0;
};

// 0 or -1 with errno, like stat(2).
int Stat(const char* nativePath, StatResult& result);
int MakeDirectory(const char* nativePath);
// Only its owner may enter it; a symbolic link at the path makes it fail.
int MakePrivateDirectory(const char* nativePath);
int RemoveDirectory(const char* nativePath);
// Fails with EACCES on a folder, as Windows does.
int DeleteFile(const char* nativePath);
// rename(2); without `replace`, EEXIST when anything stands at `to`.
int Rename(const char* from, const char* to, bool replace);
// The folder with everything in it; links inside go, what they name stays.
int RemoveTree(const char* nativePath);

}  // namespace xtplatform::native
