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

NativeFile::NativeFile(NativeFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

HRESULT NativeFile::Create(const std::string& nativePath, bool replace, NativeFile& out) {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageOpen, injected)) return injected;
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int descriptor = ::open(nativePath.c_str(), flags, 0666);
  if (descriptor < 0) {
    const int error = errno;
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
  NativeFile file(descriptor, 0);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return ResultFromErrno(errno, IoKind::Open);
  if (!S_ISREG(info.st_mode)) return STG_E_ACCESSDENIED;
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  out = std::move(file);
  return S_OK;
}

HRESULT NativeFile::ReadAt(std::uint64_t offset, std::span<std::byte> bytes) const {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageRead, injected)) return injected;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(descriptor_, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ResultFromErrno(errno, IoKind::Read);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(done), bytes.end(), std::byte{0});
  return S_OK;
}

HRESULT NativeFile::WriteAt(std::uint64_t offset, std::span<const std::byte> bytes) {
  if (HRESULT injected = S_OK; Injected(xtplatform::FileOp::StorageWrite, injected)) return injected;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return ResultFromErrno(errno, IoKind::Write);
    }
    if (put == 0) return STG_E_MEDIUMFULL;
    done += static_cast<std::size_t>(put);
  }
  size_ = std::max(size_, offset + bytes.size());
  return S_OK;
}

HRESULT NativeFile::WriteZerosAt(std::uint64_t offset, std::uint64_t length) {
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
  if (size_ <= size) return S_OK;
  if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return ResultFromErrno(errno, IoKind::Write);
  size_ = size;
  return S_OK;
}

}  // namespace xtplatform::ole
