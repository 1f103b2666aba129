// Internal to the compound-file layer: the native file under a compound file,
// with positioned reads and writes that report storage result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
  // as zeros (sectors never written, or a truncated last sector).
  HRESULT ReadAt(std::uint64_t offset, std::span<std::byte> bytes) const;
  HRESULT WriteAt(std::uint64_t offset, std::span<const std::byte> bytes);
  HRESULT WriteZerosAt(std::uint64_t offset, std::uint64_t length);
  // Cuts the file to `size` bytes when it is longer.
  HRESULT TruncateTo(std::uint64_t size);

 private:
  explicit NativeFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace xtplatform::ole
