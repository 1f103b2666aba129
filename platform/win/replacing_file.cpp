/*
 * Writes a file by streaming into a uniquely named temporary beside the target and renaming it
 * over the target in Commit, so the target keeps its old contents or gets the new ones whole.
 * Construction from a Windows path, or AtNativePath, resolves the target and opens the temporary
 * in Begin. A failure there leaves the object unopened, with error_ and cause_ set for Commit to
 * report. Abandon, called by the destructor, by move assignment and by failed commits, closes the
 * stream and unlinks any temporary not yet renamed. Moves hand the temporary over, so only one
 * object removes it.
 */
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/hooks.h"
#include "platform/paths.h"

namespace xtplatform {
namespace {

// Temporary names already taken by another writer are skipped; this many
// tries means something else is wrong with the folder.
constexpr int kMaxNameTries = 100;

// The reason of a failed call in the words the system's messages use.
std::string Reason(int error) {
  // Common causes get short phrases; others use the strerror text.
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EACCES:
    case EPERM:
    case EROFS: return "permission denied";
    case ENAMETOOLONG: return "name too long";
    default: return std::strerror(error);
  }
}

}  // namespace

ReplacingFile::ReplacingFile(std::string_view windowsPath) {
  const auto native = ToNativePath(windowsPath);
  // The path has no native counterpart, such as a UNC path or an unmapped drive.
  if (!native || native->empty()) {
    givenPath_ = std::string(windowsPath);
    cause_ = "no such drive or folder";
    error_ = givenPath_ + ": " + cause_;
    return;
  }
  Begin(windowsPath, *native, std::string(windowsPath));
}

ReplacingFile ReplacingFile::AtNativePath(std::string_view nativePath) {
  ReplacingFile file;
  if (nativePath.empty()) {
    file.cause_ = file.error_ = "no file named";
    return file;
  }
  file.Begin(nativePath, std::string(nativePath), ToWindowsPath(nativePath));
  return file;
}

void ReplacingFile::Begin(std::string_view givenPath, std::string nativeTarget, const std::string& windowsTarget) {
  givenPath_ = std::string(givenPath);
  nativeTarget_ = std::move(nativeTarget);
  struct stat target {};
  // stat follows links, so a link to a folder also counts as a folder. A target that does not
  // exist yet is fine.
  if (::stat(nativeTarget_.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    cause_ = "a folder stands there";
    error_ = givenPath_ + " is a folder";
    return;
  }
  // Unique per process and per output, so that two writers of the same
  // target (two processes, or one that has not finished) never share one.
  static unsigned long next = 0;
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    // For example, process 4242's third output becomes "target.saving-4242-3". next is shared by
    // every ReplacingFile in the process.
    const std::string suffix = ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(++next);
    const std::string candidate = nativeTarget_ + suffix;
    // O_EXCL creates the name only if it is free. EEXIST moves on to the next number; any other
    // error stops.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      cause_ = Reason(errno);
      error_ = "cannot write " + givenPath_ + ": " + cause_;
      return;
    }
    ::close(fd);
    // The descriptor only claimed the name; the stream reopens the file.
    stream_.open(candidate, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream_) {
      cause_ = Reason(errno);
      ::unlink(candidate.c_str());
      error_ = "cannot write " + givenPath_ + ": " + cause_;
      return;
    }
    nativeTemporary_ = candidate;
    windowsTemporary_ = windowsTarget + suffix;
    return;
  }
  cause_ = "no free temporary name beside it";
  error_ = "cannot write " + givenPath_ + ": " + cause_;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept { *this = std::move(other); }

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    // This object's own temporary is dropped before it takes over the other's.
    Abandon();
    givenPath_ = std::move(other.givenPath_);
    nativeTarget_ = std::move(other.nativeTarget_);
    // exchange empties the other object's names, so its destructor does not unlink the file now
    // owned here.
    nativeTemporary_ = std::exchange(other.nativeTemporary_, {});
    windowsTemporary_ = std::exchange(other.windowsTemporary_, {});
    stream_ = std::move(other.stream_);
    error_ = std::move(other.error_);
    cause_ = std::move(other.cause_);
  }
  return *this;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Commit() {
  if (!IsOpen()) {
    // An error recorded by Begin is kept; generic text fills in only what is missing.
    if (error_.empty()) error_ = "cannot write " + givenPath_;
    if (cause_.empty()) cause_ = "not written";
    return false;
  }
  // A write that failed into the stream's buffer shows at the close: errno
  // then tells why (a full disk, most often).
  errno = 0;
  if (stream_.is_open()) stream_.close();
  if (!stream_) {
    // errno was zeroed above, so a stale value is never reported; a close that sets none gives "a
    // write failed".
    cause_ = errno != 0 ? Reason(errno) : "a write failed";
    error_ = "cannot write " + givenPath_ + ": " + cause_;
    Abandon();
    return false;
  }
  DWORD injected = 0;
  // An injected fault fails as a real replace would, after all the data was written, and removes
  // the temporary.
  if (TakeInjectedFault(FileOp::ReplaceFile, injected)) {
    cause_ = "error " + std::to_string(injected);
    error_ = "cannot replace " + givenPath_ + " (" + cause_ + ")";
    Abandon();
    return false;
  }
  // The temporary sits beside the target, so rename replaces the target in one step.
  if (::rename(nativeTemporary_.c_str(), nativeTarget_.c_str()) != 0) {
    cause_ = Reason(errno);
    error_ = "cannot replace " + givenPath_ + ": " + cause_;
    Abandon();
    return false;
  }
  // The temporary has become the target; clearing the names leaves nothing for a later Abandon to
  // unlink.
  nativeTemporary_.clear();
  windowsTemporary_.clear();
  return true;
}

void ReplacingFile::Abandon() {
  if (stream_.is_open()) stream_.close();
  // Abandon can run more than once; with the names cleared, later calls do nothing.
  if (!nativeTemporary_.empty()) ::unlink(nativeTemporary_.c_str());
  nativeTemporary_.clear();
  windowsTemporary_.clear();
}

}  // namespace xtplatform
