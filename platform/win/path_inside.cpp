/*
 * Decides whether a Windows-style path lies inside a folder. Both are mapped with ToNativePath and
 * compared as real paths, with symbolic links and dot segments resolved. Only the tested path may
 * not exist yet; in that case its parent folder is resolved and the last name is appended. The
 * folder itself must exist.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace xtplatform {

namespace {

std::optional<std::string> RealPath(const std::string& native) {
  // When given a null buffer, realpath allocates its result with malloc; the unique_ptr frees it.
  const std::unique_ptr<char, decltype(&std::free)> full(::realpath(native.c_str(), nullptr), &std::free);
  if (!full) return std::nullopt;
  return std::string(full.get());
}

// The real path of an existing file or folder, or of a file not yet made in
// an existing folder.
std::optional<std::string> Resolved(std::string_view windowsPath, bool mayBeNew) {
  const auto native = ToNativePath(windowsPath);
  if (!native || native->empty()) return std::nullopt;
  if (auto real = RealPath(*native)) return real;
  struct stat status {};
  // The fallback applies only when realpath failed with ENOENT and lstat finds nothing either. A
  // dangling symbolic link at the path, which lstat does see, is therefore refused rather than
  // treated as new.
  if (!mayBeNew || errno != ENOENT || ::lstat(native->c_str(), &status) == 0 || errno != ENOENT) {
    return std::nullopt;
  }
  std::string folder = *native;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // For example, "/a/b/new" splits into "/a/b" and "new", "/new" into "/" and "new", and "new"
  // into "." and "new".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const auto realFolder = RealPath(folder);
  if (!realFolder) return std::nullopt;
  // Keeps a root folder from producing "//name".
  return (*realFolder == "/" ? "" : *realFolder) + "/" + name;
}

}  // namespace

bool PathIsInside(std::string_view windowsPath, std::string_view windowsFolder) {
  const auto folder = Resolved(windowsFolder, false);
  const auto path = Resolved(windowsPath, true);
  if (!folder || !path) return false;
  // A resolved root folder contains every resolved path.
  if (*folder == "/") return true;
  // The match must end at a separator, so "/a/bc" is not inside "/a/b".
  return *path == *folder || (path->size() > folder->size() && path->compare(0, folder->size(), *folder) == 0 &&
                              (*path)[folder->size()] == '/');
}

}  // namespace xtplatform
