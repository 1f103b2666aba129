// FindFirstFileA and its companions over opendir/readdir. Each entry is
// looked at with lstat, so a symbolic link is reported as such (a folder
// link as a folder reparse point) and never entered here.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/win_files.h"

namespace {

// The seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifference = 11644473600ULL;

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' any run, '?' one character; letter case does not count. Iterative
// with one back-track point, so a pattern of many stars stays linear.
bool Matches(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern && Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Fills the record from the entry's lstat; false when the name does not fit
// or the entry vanished.
bool Describe(const std::string& nativePath, const char* name, WIN32_FIND_DATAA& found) {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof found.cFileName) return false;
  struct stat info {};
  if (::lstat(nativePath.c_str(), &info) != 0) return false;
  DWORD attributes = 0;
  if (S_ISLNK(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    struct stat target {};
    if (::stat(nativePath.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISDIR(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_SYSTEM;  // devices, pipes and sockets are no documents
  }
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  if ((info.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;

  found = WIN32_FIND_DATAA{};
  found.dwFileAttributes = attributes;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  found.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.st_mtim.tv_sec) + kEpochDifference) * 10000000ULL + info.st_mtim.tv_nsec / 100;
  found.ftLastWriteTime = FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  std::memcpy(found.cFileName, name, length + 1);
  return true;
}

// An open enumeration: the matching names of the folder, in the order the
// host's own file system gives them (by name, letter case aside), so a
// folder's files come in the same order on every disk.
struct FindState {
  std::string nativeFolder;
  std::vector<std::string> names;
  std::size_t next = 0;
};

bool NameOrder(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return Fold(a[i]) < Fold(b[i]);
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

bool NextMatch(FindState& state, WIN32_FIND_DATAA& found) {
  while (state.next < state.names.size()) {
    const std::string& name = state.names[state.next++];
    if (Describe(state.nativeFolder + "/" + name, name.c_str(), found)) return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found) {
  DWORD injected = 0;
  if (xtplatform::TakeInjectedFault(xtplatform::FileOp::FindFiles, injected)) return Fail(injected);
  if (!pattern || !found) return Fail(ERROR_INVALID_PARAMETER);
  const std::string path = pattern;
  const std::size_t cut = path.find_last_of('\\');
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (last.empty()) return Fail(ERROR_FILE_NOT_FOUND);  // "C:\\in\\" names no entry

  if (!HasWildcard(last)) {
    const auto native = xtplatform::ToNativePath(path);
    if (!native || native->empty()) return Fail(ERROR_PATH_NOT_FOUND);
    std::string nativePath = *native;
    while (nativePath.size() > 1 && nativePath.back() == '/') nativePath.pop_back();
    const std::size_t slash = nativePath.find_last_of('/');
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    if (!Describe(nativePath, name.c_str(), *found)) {
      return Fail(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    }
    // A one-entry search: the handle only has to close.
    SetLastError(ERROR_SUCCESS);
    return std::make_unique<FindState>().release();
  }

  const std::string folderPath = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
  const auto native = xtplatform::ToNativePath(folderPath.empty() || folderPath.back() == ':' ? folderPath + "\\"
                                                                                               : folderPath);
  if (!native || native->empty()) return Fail(ERROR_PATH_NOT_FOUND);
  auto state = std::make_unique<FindState>();
  state->nativeFolder = *native;
  while (state->nativeFolder.size() > 1 && state->nativeFolder.back() == '/') state->nativeFolder.pop_back();
  DIR* folder = ::opendir(state->nativeFolder.c_str());
  if (!folder) return Fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  while (const dirent* entry = ::readdir(folder)) {
    if (Matches(last.c_str(), entry->d_name)) state->names.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  std::sort(state->names.begin(), state->names.end(), NameOrder);
  if (!NextMatch(*state, *found)) return Fail(ERROR_FILE_NOT_FOUND);
  SetLastError(ERROR_SUCCESS);
  return state.release();
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* found) {
  if (find == INVALID_HANDLE_VALUE || !find || !found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* state = static_cast<FindState*>(find);
  DWORD injected = 0;
  if (xtplatform::TakeInjectedFault(xtplatform::FileOp::FindFiles, injected)) {
    SetLastError(injected);
    return FALSE;
  }
  if (!NextMatch(*state, *found)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (find == INVALID_HANDLE_VALUE || !find) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::unique_ptr<FindState> state(static_cast<FindState*>(find));
  return TRUE;
}
