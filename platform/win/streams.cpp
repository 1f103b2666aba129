#include <filesystem>

#include "platform/paths.h"
#include "platform/win_streams.h"

namespace xtplatform {

std::ifstream OpenInputStream(std::string_view windowsPath) {
  std::ifstream stream;
  // The runtime here opens a folder as if it were an empty file; on Windows
  // that open fails, and readers rely on it to tell "no such file".
  std::error_code error;
  if (const auto native = ToNativePath(windowsPath);
      native && !native->empty() && !std::filesystem::is_directory(*native, error)) {
    stream.open(*native, std::ios::in | std::ios::binary);
  } else {
    stream.setstate(std::ios::failbit);
  }
  return stream;
}

std::ofstream OpenOutputStream(std::string_view windowsPath) {
  std::ofstream stream;
  if (const auto native = ToNativePath(windowsPath); native && !native->empty()) {
    stream.open(*native, std::ios::out | std::ios::trunc | std::ios::binary);
  } else {
    stream.setstate(std::ios::failbit);
  }
  return stream;
}

}  // namespace xtplatform
