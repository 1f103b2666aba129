// Platform layer: a lock a process holds on a file while it uses what the
// file stands for, and that other processes can test. It lasts until the
// lock is released or the process ends in any way, a crash included: so a
// file whose lock nobody holds marks work that was abandoned.
#pragma once

#include <string>

namespace xtplatform {

class FileLock {
 public:
  enum class Outcome {
    Taken,          // this object holds the lock now
    HeldElsewhere,  // another holder has it
    Missing,        // no file at the path (and none was to be made)
    Failed,         // the file could not be made or opened
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the file at `windowsPath` without waiting; `create`
  // makes the file (owner only) when it is missing. A symbolic link at the
  // path is never followed. Any lock held before is released first.
  Outcome Take(const std::string& windowsPath, bool create);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace xtplatform
