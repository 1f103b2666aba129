/*
 * Path helpers over narrow and unsigned-char strings, built on the Windows ANSI file calls.
 * Existence and size come from _stat on the path with trailing backslashes trimmed. The extension
 * and name helpers split on the last backslash and the last dot. File and folder removal retry
 * after short waits because another process may hold the entry. Failures answer false, an empty
 * string or 0; failures to create or remove a folder are also logged under CnvTools function
 * titles.
 */
#include "CnvTools/PathFunctions.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "CnvTools/CnvToolsText.h"
#include "WriteLog.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

// Removal is retried because another process may briefly hold the entry.
constexpr DWORD kRetryWaitMs = 20;
constexpr int kLogLevelError = 6;
constexpr int kCreateDirectoryLine = 1653;
constexpr int kRemoveDirectoryLine = 1683;

template <class TStr>
constexpr typename TStr::value_type Char(char c) {
  return static_cast<typename TStr::value_type>(c);
}

template <class TStr>
const char* Bytes(const TStr& text) {
  // The ANSI calls take char bytes, so unsigned-char strings are passed with their bytes
  // unchanged.
  return reinterpret_cast<const char*>(text.c_str());
}

template <class TStr>
bool StatWithoutTrailingSeparators(const TStr& path, struct _stat& info) {
  if (path.empty()) return false;
  TStr trimmed = path;
  // The path is checked without its trailing backslashes, so "C:\tmp\" is checked as "C:\tmp"; an
  // empty path answers false without a call.
  trimTrailing(trimmed, Char<TStr>('\\'));
  return _stat(Bytes(trimmed), &info) == 0;
}

std::string ErrorText(int error) { return "Error: " + std::string(std::strerror(error)); }

}  // namespace

template <class TStr>
std::size_t trimTrailing(TStr& text, typename TStr::value_type c) {
  const auto keep = text.find_last_not_of(c);
  // Example: "ab" followed by two backslashes keeps size 2 and returns 2; a string made only of c
  // becomes empty.
  const std::size_t newSize = keep == TStr::npos ? 0 : keep + 1;
  const std::size_t removed = text.size() - newSize;
  text.erase(newSize);
  return removed;
}

template <class TStr>
bool pathExists(const TStr& path, bool* isFolder) {
  struct _stat info;
  // A missing path returns before isFolder is written, so callers preset it.
  if (!StatWithoutTrailingSeparators(path, info)) return false;
  if (isFolder) *isFolder = (info.st_mode & _S_IFDIR) != 0;
  return true;
}

template <class TStr>
std::uint32_t getFileSize(const TStr& path) {
  struct _stat info;
  if (!StatWithoutTrailingSeparators(path, info) || info.st_size < 0) return 0;
  constexpr auto kLargest = std::numeric_limits<std::uint32_t>::max();
  // Sizes beyond the 32-bit range are clamped: a 5,000,000,000-byte file answers 4294967295.
  return info.st_size > static_cast<std::int64_t>(kLargest) ? kLargest : static_cast<std::uint32_t>(info.st_size);
}

template <class TStr>
bool stringsEqual(const TStr& a, const TStr& b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  // Only ASCII A to Z are folded; any other byte, accented letters included, must match exactly.
  const auto fold = [](typename TStr::value_type c) {
    return c >= Char<TStr>('A') && c <= Char<TStr>('Z') ? static_cast<typename TStr::value_type>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

template <class TStr>
TStr getExtension(const TStr& path, bool withDot) {
  const auto dot = path.rfind(Char<TStr>('.'));
  // A dot at position 0 gives no extension.
  if (dot == TStr::npos || dot == 0) return {};
  const auto before = path[dot - 1];
  // A name that begins with its dot ("\.profile") has no extension.
  if (before == Char<TStr>('.') || before == Char<TStr>('/') || before == Char<TStr>('\\') ||
      before == Char<TStr>(':')) {
    return {};
  }
  // Example: "C:\d\a.txt" gives "txt", or ".txt" with withDot.
  TStr extension = path.substr(withDot ? dot : dot + 1);
  // The last dot stands in a folder name.
  if (extension.find(Char<TStr>('/')) != TStr::npos || extension.find(Char<TStr>('\\')) != TStr::npos) return {};
  return extension;
}

template <class TStr>
bool removeExtension(TStr& text, typename TStr::value_type c, bool drop) {
  const auto at = text.rfind(c);
  if (at == TStr::npos) return false;
  // With drop, the character goes too: "x.txt" becomes "x", otherwise "x.".
  text.erase(drop ? at : at + 1);
  return true;
}

template <class TStr>
TStr getFileName(const TStr& path, bool withExtension) {
  const auto separator = path.rfind(Char<TStr>('\\'));
  // A bare name without a backslash answers empty.
  if (separator == TStr::npos) return {};
  TStr name = path.substr(separator + 1);
  // Only the last dot of the name is cut: "C:\d\a.b.txt" gives "a.b".
  if (!withExtension && !getExtension(path, false).empty()) {
    const auto dot = name.rfind(Char<TStr>('.'));
    if (dot == TStr::npos) return {};
    name.erase(dot);
  }
  return name;
}

template <class TStr>
bool replaceExtension(TStr& path, const TStr& extension, bool sameLengthOnly, bool addWhenMissing) {
  try {
    TStr wanted = extension;
    // The extension may be given with or without its dot.
    if (!wanted.empty() && wanted.front() == Char<TStr>('.')) wanted.erase(0, 1);
    const auto dot = path.rfind(Char<TStr>('.'));
    if (dot != TStr::npos) {
      // With sameLengthOnly, "a.doc" and "txt" give "a.txt", but "html" answers false and leaves
      // the path alone.
      if (sameLengthOnly && dot + wanted.size() + 1 != path.size()) return false;
      // A difference in case only leaves the path unchanged: "A.TXT" stays when "txt" is asked.
      if (!stringsEqual(path.substr(dot + 1), wanted, false)) path.replace(dot + 1, TStr::npos, wanted);
      return true;
    }
    if (!addWhenMissing) return false;
    path += Char<TStr>('.');
    path += wanted;
    return true;
  } catch (...) {
    return false;
  }
}

template <class TStr>
bool splitPath(const TStr& path, TStr& folder, TStr& name, std::type_identity_t<TStr>* extension, bool keepExtension) {
  const TStr pathExtension = getExtension(path, false);
  if (extension) *extension = pathExtension;
  const auto separator = path.rfind(Char<TStr>('\\'));
  if (separator == TStr::npos) return false;
  folder = path.substr(0, separator);
  name = path.substr(separator + 1);
  // Example: "C:\d\f.txt" with keepExtension false gives folder "C:\d", name "f" and extension
  // "txt".
  if (!keepExtension && !pathExtension.empty() && !removeExtension(name, Char<TStr>('.'), true)) return false;
  // Folder and name are written before this check, so they hold the split even when false is
  // answered, as for "C:\".
  return !folder.empty() && !name.empty();
}

template <class TStr>
bool getTempPath(TStr& path) {
  char buffer[255] = {};
  // One byte is held back so the buffer stays terminated; a zero return means the call failed.
  if (GetTempPathA(sizeof buffer - 1, buffer) == 0) return false;
  const auto* const bytes = reinterpret_cast<const typename TStr::value_type*>(buffer);
  path.assign(bytes, bytes + std::strlen(buffer));
  // The trailing backslash of the temporary path is trimmed, so the path joins with '\' like any
  // node path.
  trimTrailing(path, Char<TStr>('\\'));
  bool isFolder = false;
  return pathExists(path, &isFolder) && isFolder;
}

template <class TStr>
TStr getTempFolder() {
  TStr path;
  // Callers get an empty string when the temporary folder cannot be found.
  return getTempPath(path) ? path : TStr();
}

template <class TStr>
bool removeFile(const TStr& path, int retries) {
  // A missing path answers false, and no delete is attempted.
  if (!pathExists(path)) return false;
  bool removed = DeleteFileA(Bytes(path));
  // One attempt plus up to `retries` more, each after 20 ms: with 3, that is at most four attempts
  // and about 60 ms of waiting.
  for (int retry = 0; !removed && retry < retries; ++retry) {
    Sleep(kRetryWaitMs);
    removed = DeleteFileA(Bytes(path));
  }
  return removed;
}

template <class TStr>
bool createDirectory(const TStr& path) {
  // An existing entry of any kind answers false, and nothing is logged.
  if (path.empty() || pathExists(path)) return false;
  if (!CreateDirectoryA(Bytes(path), nullptr)) {
    const int error = errno;
    WriteLog(cnvtools::FunctionTitle<TStr>(kCreateDirectoryLine, "createDirectory"), ErrorText(error), kLogLevelError);
    return false;
  }
  bool isFolder = false;
  // Success is confirmed by checking that a folder now stands at the path.
  return pathExists(path, &isFolder) && isFolder;
}

template <class TStr>
bool removeDirectory(const TStr& path, int retries) {
  bool isFolder = false;
  // Only an existing folder is removed; a file at the path answers false.
  if (!pathExists(path, &isFolder) || !isFolder) return false;
  bool removed = RemoveDirectoryA(Bytes(path));
  for (int retry = 0; !removed && retry < retries; ++retry) {
    const int error = errno;
    Sleep(kRetryWaitMs);
    // Each failed attempt is logged before the next try, so three retries give at most three error
    // lines.
    WriteLog(cnvtools::FunctionTitle<TStr>(kRemoveDirectoryLine, "removeDirectory"), ErrorText(error), kLogLevelError);
    removed = RemoveDirectoryA(Bytes(path));
  }
  return removed;
}

// Explicit instantiations for the two string types, so the template bodies can stay in this file.
#define CNVTOOLS_INSTANTIATE_PATH_FUNCTIONS(TStr)                        \
  template std::size_t trimTrailing<TStr>(TStr&, TStr::value_type);      \
  template bool pathExists<TStr>(const TStr&, bool*);                    \
  template std::uint32_t getFileSize<TStr>(const TStr&);                 \
  template bool stringsEqual<TStr>(const TStr&, const TStr&, bool);      \
  template TStr getExtension<TStr>(const TStr&, bool);                   \
  template bool removeExtension<TStr>(TStr&, TStr::value_type, bool);    \
  template TStr getFileName<TStr>(const TStr&, bool);                    \
  template bool replaceExtension<TStr>(TStr&, const TStr&, bool, bool);  \
  template bool splitPath<TStr>(const TStr&, TStr&, TStr&, TStr*, bool); \
  template bool getTempPath<TStr>(TStr&);                                \
  template TStr getTempFolder<TStr>();                                   \
  template bool removeFile<TStr>(const TStr&, int);                      \
  template bool createDirectory<TStr>(const TStr&);                      \
  template bool removeDirectory<TStr>(const TStr&, int);

CNVTOOLS_INSTANTIATE_PATH_FUNCTIONS(std::string)
CNVTOOLS_INSTANTIATE_PATH_FUNCTIONS(cnvtools::ByteString)
