// Container library, structured-storage layer: a stream of a compound file as
// a seekable input and output of the library's stream interfaces. A copy has
// its own position on the same data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvl/export.h"
#include "kvl/ole_object.h"
#include "kvl/ole_storage.h"
#include "kvl/streams.h"

namespace kvl {

class KVL_API OLEStream : public OLEObject, public InOutFile {
 public:
  // The stream `name` in `parent`, opened or (CD_OpenCreate) created.
  OLEStream(const OLEStorage& parent, const OLECHAR* name, CD_OpenMode mode);
  OLEStream(const OLEStream& other);
  // A moved-from stream raises OLE_ErrorReverted when used.
  OLEStream(OLEStream&& other) noexcept;
  OLEStream& operator=(const OLEStream& other);
  OLEStream& operator=(OLEStream&& other) noexcept;
  ~OLEStream() override;

  std::uint32_t GetData(void* buffer, std::uint32_t length) override;
  // A write that the storage takes only in part raises OLE_ErrorCantSave.
  void PutData(const void* data, std::uint32_t length) override;
  // From the beginning the offset counts as unsigned, so the whole 32-bit
  // range is reachable. Returns the low 32 bits of the new position.
  std::uint32_t Seek(std::int32_t offset, SeekOrigin origin) override;

  // Copies up to `length` bytes from this position to the target's; returns
  // the bytes read.
  virtual std::uint32_t CopyData(OLEStream& target, std::uint32_t length);
  virtual void Resize(std::uint32_t size);
  virtual const std::u16string& Name() const;
  virtual std::uint64_t GetSize() const;

 private:
  IStream* Interface() const;

  std::shared_ptr<OLEHandler<IStream>> m_handler;
  std::u16string m_name;
};

}  // namespace kvl
