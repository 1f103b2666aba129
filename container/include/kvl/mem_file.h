// Container library, lowest layer: streams over memory. A MemOutFile grows on
// demand (amortised linear appends); a MemFile reads back what was written
// through the same position. Memory files are values: a copy owns its own
// bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "kvl/export.h"
#include "kvl/streams.h"

namespace kvl {

// The owner of one heap array, which it frees when it goes.
template <typename T>
using ArrayObjKeeper = std::unique_ptr<T[]>;

// A position over data whose size the derived class knows. Any position is
// allowed, also beyond the data: reading there delivers nothing, writing there
// extends the data (the skipped bytes read as zeros). Arithmetic is modulo
// 2^32, like the 32-bit positions themselves.
class KVL_API MemSeekMethod : public virtual SeekMethod {
 public:
  ~MemSeekMethod() override;
  std::uint32_t Seek(std::int32_t offset, SeekOrigin origin) override;
  virtual std::uint32_t Size() const = 0;

 protected:
  std::uint32_t m_position = 0;
};

// Reads Data()[0 .. Size()) at the shared position.
class KVL_API MemInFile : public InFile, public virtual MemSeekMethod {
 public:
  ~MemInFile() override;
  std::uint32_t GetData(void* buffer, std::uint32_t length) override;
  virtual const char* Data() const = 0;
};

class KVL_API MemOutFile : public OutFile, public virtual MemSeekMethod {
 public:
  MemOutFile();
  // A copy holds exactly the source's bytes and is positioned at their end.
  MemOutFile(const MemOutFile& other);
  // The source is left empty, without a buffer, at position 0.
  MemOutFile(MemOutFile&& other) noexcept;
  MemOutFile& operator=(const MemOutFile& other);
  MemOutFile& operator=(MemOutFile&& other) noexcept;
  ~MemOutFile() override;

  // Growing to position + length beyond 2^32 - 1 bytes throws std::bad_alloc,
  // as any allocation that cannot be made.
  void PutData(const void* data, std::uint32_t length) override;
  virtual const char* Data() const;
  // Cuts (or extends with zeros) the data to the current position and gives
  // back the spare room.
  virtual void Resize();
  // The highest position ever written (or set by Resize).
  std::uint32_t Size() const override;
  // Bytes the buffer holds before the next reallocation.
  std::uint32_t Capacity() const { return m_capacity; }
  // Empties the data and rewinds; the buffer is kept for reuse.
  void Clear();

 private:
  ArrayObjKeeper<char> m_buffer;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_size = 0;
};

// Reads back what was written, at the one shared position.
class KVL_API MemFile : public MemInFile, public MemOutFile {
 public:
  MemFile() = default;
  MemFile(const MemFile& other) = default;
  MemFile(MemFile&& other) noexcept = default;
  MemFile& operator=(const MemFile& other);
  MemFile& operator=(MemFile&& other) noexcept;
  ~MemFile() override;

  const char* Data() const override;
};

}  // namespace kvl
