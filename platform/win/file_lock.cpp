#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/paths.h"

namespace xtplatform {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::Outcome FileLock::Take(const std::string& windowsPath, bool create) {
  Release();
  const auto native = ToNativePath(windowsPath);
  if (!native) return Outcome::Failed;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  const int fd = ::open(native->c_str(), flags, 0600);
  if (fd < 0) return errno == ENOENT ? Outcome::Missing : Outcome::Failed;
  // An open file description of its own holds the lock: it goes with the
  // descriptor, whatever else the process opens or closes.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Outcome::HeldElsewhere : Outcome::Failed;
  }
  fd_ = fd;
  return Outcome::Taken;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace xtplatform
