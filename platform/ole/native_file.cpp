/*
 * Wraps a POSIX descriptor with positioned I/O that reports storage result codes. Writes are
 * gathered in pending_ as one contiguous run of up to 64 KiB. They reach the file when a
 * non-adjacent write, a read, a truncation, a move or destruction flushes them. A file opened for
 * reading instead keeps a read-ahead window in ahead_. Opening, reading and writing each consult
 * the fault-injection hook first.
 */
#include "native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "errors.h"
#include "platform/hooks.h"

namespace xtplatform::ole {
namespace {

// A missing file in an existing folder is "file not found"; a missing folder
// on the way is "path not found", as Windows tells them apart.
HRESULT MissingResult(const std::string& nativePath) {
  // For "/docs/a.cfb" this checks "/docs", and for "/a" it checks "/"; a bare name with no slash
  // gives file not found.
  const auto slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) return STG_E_FILENOTFOUND;
  const std::string parent = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
  struct stat info {};
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
}

// A failure the host or a test injected into this kind of file call.
bool Injected(xtplatform::FileOp op, HRESULT& result) {
  DWORD error = 0;
  if (!xtplatform::TakeInjectedFault(op, error)) return false;
  result = ResultFromWindowsError(error);
  return true;
}

}  // namespace

// The source is left with descriptor -1 and empty buffers, so its destructor neither closes the
// file nor writes the moved bytes a second time.
NativeFile::NativeFile(NativeFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      pending_(std::move(other.pending_)),
      pendingOffset_(other.pendingOffset_),
      readOnly_(other.readOnly_),
      ahead_(std::move(other.ahead_)),
      aheadOffset_(other.aheadOffset_) {
  other.pending_.clear();
  other.ahead_.clear();
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  // The old file's gathered writes go out before its descriptor closes; a failure there is lost.
  if (this != &other) {
    (void)Flush();
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
    pending_ = std::move(other.pending_);
    other.pending_.clear();
    pendingOffset_ = other.pendingOffset_;
    readOnly_ = other.readOnly_;
    ahead_ = std::move(other.ahead_);
    other.ahead_.clear();
    aheadOffset_ = other.aheadOffset_;
  }
  return *this;
}

// Owners that must know of a failure flush first.
NativeFile::~NativeFile() {
  (void)Flush();
  if (descriptor_ >= 0) ::close(descriptor_);
}

HRESULT NativeFile::Create(const std::string& nativePath, bool replace, NativeFile& out) {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageOpen, injected)) return injected;
  // Without replace, O_EXCL makes an existing file fail with EEXIST, which becomes
  // STG_E_FILEALREADYEXISTS.
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int descriptor = ::open(nativePath.c_str(), flags, 0666);
  if (descriptor < 0) {
    const int error = errno;
    // With O_CREAT the file itself need not exist, so ENOENT here means a folder on the path is
    // missing.
    return error == ENOENT ? STG_E_PATHNOTFOUND : ResultFromErrno(error, IoKind::Open);
  }
  out = NativeFile(descriptor, 0);
  return S_OK;
}

HRESULT NativeFile::OpenForReading(const std::string& nativePath, NativeFile& out) {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageOpen, injected)) return injected;
  // Non-blocking, so that a FIFO in the path cannot hang the open.
  const int descriptor = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    return error == ENOENT ? MissingResult(nativePath) : ResultFromErrno(error, IoKind::Open);
  }
  // Wrapped before fstat so that the early returns below close the descriptor.
  NativeFile file(descriptor, 0);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return ResultFromErrno(errno, IoKind::Open);
  if (!S_ISREG(info.st_mode)) return STG_E_ACCESSDENIED;
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  file.readOnly_ = true;
  out = std::move(file);
  return S_OK;
}

HRESULT NativeFile::ReadAt(std::uint64_t offset, std::span<std::byte> bytes) const {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageRead, injected)) return injected;
  // Flushing first lets a read see gathered writes.
  if (const HRESULT flushed = Flush(); FAILED(flushed)) return flushed;
  std::size_t done = 0;
  // The whole request must lie inside the window: with aheadOffset_ 0 and 65536 bytes held, 512
  // bytes at 65024 are held, but 512 bytes at 65536 are not.
  const bool held = offset >= aheadOffset_ && offset - aheadOffset_ <= ahead_.size() &&
                    ahead_.size() - (offset - aheadOffset_) >= bytes.size();
  // A read of kReadStraightFrom bytes or more that the bytes read ahead do
  // not hold goes straight to the caller's buffer: through them, its bytes
  // would be copied twice.
  if (readOnly_ && bytes.size() < kGatherBytes && (held || bytes.size() < kReadStraightFrom)) {
    // The window is refilled from offset. Near the end of the file it keeps only the bytes read,
    // and a failed read leaves it empty.
    if (!held) {
      ahead_.resize(kGatherBytes);
      std::size_t got = 0;
      const HRESULT read = ReadNow(offset, ahead_, got);
      ahead_.resize(FAILED(read) ? 0 : got);
      aheadOffset_ = offset;
      if (FAILED(read)) return read;
    }
    const std::size_t from = static_cast<std::size_t>(offset - aheadOffset_);
    // This is fewer than requested only when the window ends at the end of the file.
    done = std::min(bytes.size(), ahead_.size() - from);
    std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(from), done, bytes.begin());
  } else if (const HRESULT read = ReadNow(offset, bytes, done); FAILED(read)) {
    return read;
  }
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(done), bytes.end(), std::byte{0});
  return S_OK;
}

// Loops because pread may return fewer bytes than asked; EINTR retries, and a return of 0 (end of
// file) stops with done short and S_OK.
HRESULT NativeFile::ReadNow(std::uint64_t offset, std::span<std::byte> bytes, std::size_t& done) const {
  done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ResultFromErrno(errno, IoKind::Read);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return S_OK;
}

HRESULT NativeFile::WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageWrite, injected)) return injected;
  if (bytes.empty()) return S_OK;
  // Within the gathered bytes or right after them, and no further than one
  // block from their start: gathered (over what is gathered already).
  const bool gathers = !pending_.empty() && offset >= pendingOffset_ && offset - pendingOffset_ <= pending_.size() &&
                       offset - pendingOffset_ + bytes.size() <= kGatherBytes;
  if (!gathers) {
    if (const HRESULT flushed = Flush(); FAILED(flushed)) return flushed;
    // A write of 64 KiB or more skips gathering, once the old run has been flushed.
    if (bytes.size() >= kGatherBytes) {
      const HRESULT written = WriteNow(offset, bytes);
      if (SUCCEEDED(written)) size_ = std::max(size_, offset + bytes.size());
      return written;
    }
    pending_.reserve(kGatherBytes);
    pendingOffset_ = offset;
  }
  // Over what is gathered, then appended: the bytes are put down once,
  // never zeroed first.
  const std::size_t at = static_cast<std::size_t>(offset - pendingOffset_);
  // With 1024 bytes gathered and 100 bytes written at 1000, 24 bytes overwrite in place and 76 are
  // appended.
  const std::size_t over = std::min(bytes.size(), pending_.size() - at);
  std::copy_n(bytes.begin(), over, pending_.begin() + static_cast<std::ptrdiff_t>(at));
  pending_.insert(pending_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(over), bytes.end());
  size_ = std::max(size_, offset + bytes.size());
  return S_OK;
}

// Const on mutable buffers so that ReadAt can flush. The run is cleared even when the write fails,
// so those bytes are not retried.
HRESULT NativeFile::Flush() const {
  if (pending_.empty()) return S_OK;
  const HRESULT written = WriteNow(pendingOffset_, pending_);
  pending_.clear();
  return written;
}

HRESULT NativeFile::WriteNow(std::uint64_t offset, std::span<const std::byte> bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return ResultFromErrno(errno, IoKind::Write);
    }
    // A pwrite that writes nothing would loop forever, so it is reported as a full medium.
    if (put == 0) return STG_E_MEDIUMFULL;
    done += static_cast<std::size_t>(put);
  }
  return S_OK;
}

HRESULT NativeFile::WriteZerosAt(std::uint64_t offset, std::uint64_t length) {
  // Zeros go through WriteAt in 4096-byte pieces, so they gather with neighbouring writes; 10000
  // bytes take pieces of 4096, 4096 and 1808.
  static constexpr std::array<std::byte, 4096> kZeros{};
  while (length > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, kZeros.size()));
    const HRESULT result = WriteAt(offset, std::span(kZeros).first(piece));
    if (FAILED(result)) return result;
    offset += piece;
    length -= piece;
  }
  return S_OK;
}

HRESULT NativeFile::TruncateTo(std::uint64_t size) {
  // Flushing first keeps gathered bytes past the cut from being written after it and growing the
  // file again.
  if (const HRESULT flushed = Flush(); FAILED(flushed)) return flushed;
  // Never grows the file: a size at or above size_ does nothing.
  if (size_ <= size) return S_OK;
  if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return ResultFromErrno(errno, IoKind::Write);
  size_ = size;
  return S_OK;
}

}  // namespace xtplatform::ole
