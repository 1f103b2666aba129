// Helpers for the tests of the container's storage layers: the error number a
// call raises, files of the sandbox, and a cap on file sizes that makes the
// disk "full" for the compound-file layer.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "kvl/filter_exception.h"
#include "kvl/mem_file.h"

namespace storage_test {

// The number of the FilterException that `call` raises; 0 when it returns.
template <typename Call>
int ErrorOf(Call&& call) {
  try {
    call();
  } catch (const kvl::FilterException& failure) {
    return failure.Id();
  }
  return 0;
}

inline std::string Bytes(const kvl::MemOutFile& file) { return std::string(file.Data(), file.Size()); }

inline kvl::MemFile FileOf(std::string_view bytes) {
  kvl::MemFile file;
  file.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  file.Seek(0, kvl::SeekOrigin::Begin);
  return file;
}

// Bytes 0, 1, ..., 250, 0, ... shifted by `seed`: every offset's content is
// known and no short period hides a misplaced copy.
inline std::string Pattern(std::size_t size, unsigned seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + seed * 7) % 251);
  return bytes;
}

// While it lives, no file of this process grows beyond `bytes`: writes past
// that fail with EFBIG, which the compound-file layer reports as a full
// medium.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_previous);
    m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = m_previous;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousSignal);
  }

 private:
  rlimit m_previous{};
  void (*m_previousSignal)(int) = SIG_DFL;
};

}  // namespace storage_test
