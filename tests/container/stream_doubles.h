// Streams for the container tests: a target that records every write, one
// that fails like a full medium, and seekable inputs that log their reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/streams.h"

namespace kvl_test {

// What a medium-full storage write reports in the storage layer.
inline constexpr int kMediumFull = 33012;

// Records each write (its length) and all bytes; counts its destruction.
class RecordingStream : public kvl::OutStream {
 public:
  explicit RecordingStream(int* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~RecordingStream() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }
  void PutData(const void* data, std::uint32_t length) override {
    writes.push_back(length);
    bytes.append(static_cast<const char*>(data), length);
  }

  std::vector<std::uint32_t> writes;
  std::string bytes;

 private:
  int* m_destroyed;
};

// Accepts `capacity` bytes, then fails every write as a full medium does,
// keeping nothing of the failing write.
class FullMediumStream : public kvl::OutStream {
 public:
  explicit FullMediumStream(std::uint32_t capacity) : m_capacity(capacity) {}
  void PutData(const void* data, std::uint32_t length) override {
    ++attempts;
    if (bytes.size() + length > m_capacity) kvl::Error(kMediumFull);
    bytes.append(static_cast<const char*>(data), length);
  }

  std::string bytes;
  int attempts = 0;

 private:
  std::uint32_t m_capacity;
};

// A seekable input over fixed bytes that logs every read as (offset, length
// asked). It may claim a size larger than the bytes it can deliver, as a
// damaged file does.
class LoggingFile : public kvl::MemInFile {
 public:
  explicit LoggingFile(std::string bytes, std::uint32_t claimedSize = 0)
      : m_bytes(std::move(bytes)),
        m_claimedSize(claimedSize != 0 ? claimedSize : static_cast<std::uint32_t>(m_bytes.size())) {}

  std::uint32_t GetData(void* buffer, std::uint32_t length) override {
    reads.emplace_back(m_position, length);
    if (failReads) kvl::Error(failReads);
    return kvl::MemInFile::GetData(buffer, length);
  }
  std::uint32_t Seek(std::int32_t offset, kvl::SeekOrigin origin) override {
    if (origin == kvl::SeekOrigin::End) return m_position = m_claimedSize + static_cast<std::uint32_t>(offset);
    return kvl::MemInFile::Seek(offset, origin);
  }
  const char* Data() const override { return m_bytes.data(); }
  std::uint32_t Size() const override { return static_cast<std::uint32_t>(m_bytes.size()); }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
  int failReads = 0;  // when set, every read throws this error number

 private:
  std::string m_bytes;
  std::uint32_t m_claimedSize;
};

// Bytes 0, 1, ..., 250, 0, 1, ...: every offset's content is known and no
// short period hides a misplaced copy.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace kvl_test
