// Container library, lowest layer: the byte-stream interfaces every other
// layer reads and writes through. Seeking is a separate capability inherited
// virtually, so an object that both reads and writes has exactly one position.
//
// Positions and lengths are unsigned 32-bit and seek offsets signed 32-bit:
// the container's on-disk offsets are 32-bit, and the streams never claim a
// range the format cannot address.
//
// Writers that complete their output when destroyed also have a Finish that
// throws when the final write fails. Their destructors never throw: they skip
// the final write while an exception unwinds the stack, and report a failure
// of it as a warning (failure_report.h). Call Finish to get the failure.
#pragma once

#include <cstdint>

#include "kvl/export.h"

namespace kvl {

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

class KVL_API SeekMethod {
 public:
  virtual ~SeekMethod();
  // Returns the new position.
  virtual std::uint32_t Seek(std::int32_t offset, SeekOrigin origin) = 0;
};

template <typename T>
class instream;
template <typename T>
class outstream;

template <>
class KVL_API instream<void> {
 public:
  virtual ~instream();
  // Returns the number of bytes delivered; fewer than asked means the data
  // ended (a short read is never an error at this level).
  virtual std::uint32_t GetData(void* buffer, std::uint32_t length) = 0;
};

template <>
class KVL_API outstream<void> {
 public:
  virtual ~outstream();
  virtual void PutData(const void* data, std::uint32_t length) = 0;
};

class KVL_API InStream : public instream<void> {
 public:
  ~InStream() override;
};

class KVL_API OutStream : public outstream<void> {
 public:
  ~OutStream() override;
};

class KVL_API InFile : public virtual InStream, public virtual SeekMethod {
 public:
  ~InFile() override;
};

class KVL_API OutFile : public virtual OutStream, public virtual SeekMethod {
 public:
  ~OutFile() override;
};

class KVL_API InOutFile : public virtual InFile, public virtual OutFile {
 public:
  ~InOutFile() override;
};

}  // namespace kvl
