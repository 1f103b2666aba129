// Internal to the compound-file layer: the native file under a compound file,
// with positioned reads and writes that report storage result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ole_types.h"

namespace xtplatform::ole {

class NativeFile {
 public:
  NativeFile() = default;
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();

  // Creates the file, replacing an existing one only when asked.
  static HRESULT Create(const std::string& nativePath, bool replace, NativeFile& out);
  // Opens an existing regular file for reading.
  static HRESULT OpenForReading(const std::string& nativePath, NativeFile& out);

  // The size when the file was opened (a new file starts empty).
  std::uint64_t Size() const { return size_; }

  // Fills `bytes` from `offset`; whatever lies past the end of the file reads
  // as zeros (sectors never written, or a truncated last sector). A file
  // opened for reading reads ahead: most reads take the next bytes.
  HRESULT ReadAt(std::uint64_t offset, std::span<std::byte> bytes) const;
  // Small writes to neighbouring places are gathered and reach the file
  // together (a compound file is written in many small pieces, most of
  // them one after another); a write to another place, a read, a cut and
  // Flush hand them on first. A failure of gathered writes is reported by
  // the call that hands them on.
  HRESULT WriteAt(std::uint64_t offset, std::span<const std::byte> bytes);
  HRESULT WriteZerosAt(std::uint64_t offset, std::uint64_t length);
  // Cuts the file to `size` bytes when it is longer.
  HRESULT TruncateTo(std::uint64_t size);
  // Hands gathered writes to the file.
  HRESULT Flush() const;

 private:
  // Writes gathered up to this many bytes, and reads ahead as many.
  static constexpr std::size_t kGatherBytes = 64 * 1024;
  // Reads from this many bytes on are not read ahead.
  static constexpr std::size_t kReadStraightFrom = 16 * 1024;

  explicit NativeFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  HRESULT WriteNow(std::uint64_t offset, std::span<const std::byte> bytes) const;
  // Reads as many bytes as the file has; returns how many in `done`.
  HRESULT ReadNow(std::uint64_t offset, std::span<std::byte> bytes, std::size_t& done) const;

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  // Gathered writes: the bytes from pendingOffset_ on.
  mutable std::vector<std::byte> pending_;
  mutable std::uint64_t pendingOffset_ = 0;
  // Bytes read ahead, from aheadOffset_ on, in a file opened for reading.
  bool readOnly_ = false;
  mutable std::vector<std::byte> ahead_;
  mutable std::uint64_t aheadOffset_ = 0;
};

}  // namespace xtplatform::ole
