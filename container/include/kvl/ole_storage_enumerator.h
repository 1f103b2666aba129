// Container library, structured-storage layer: a walk over the elements of a
// storage, with the serialisation of an element (a stream with its bytes, or
// a storage with everything below it) to and from a byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kvl/export.h"
#include "kvl/ole_object.h"
#include "kvl/ole_storage.h"
#include "kvl/ole_stream.h"
#include "kvl/streams.h"

namespace kvl {

class KVL_API OLEStorageEnumerator : public OLEObject {
 public:
  // A storage opened for writing only has nothing to walk: Next answers
  // false, and only operator<< is of use.
  explicit OLEStorageEnumerator(const OLEStorage& storage);
  OLEStorageEnumerator(OLEStorageEnumerator&&) noexcept;
  OLEStorageEnumerator& operator=(OLEStorageEnumerator&&) noexcept;
  ~OLEStorageEnumerator() override;

  // Back before the first element.
  virtual void Rewind();
  // Steps `count` elements on (0 stays); false when the elements ran out.
  virtual bool Next(std::uint32_t count = 1);
  // The current element's name; null when there is none.
  virtual const OLECHAR* ItemName() const;
  virtual bool ItemIsStorage() const;
  // Makes the element `name` current; false when the storage has none.
  virtual bool Seek(const OLECHAR* name);
  virtual OLEStorage OpenStorage(CD_OpenMode mode) const;
  virtual OLEStream OpenStream(CD_OpenMode mode) const;
  // Serialises the current element.
  virtual void operator>>(OutStream& out) const;
  // Creates one serialised element in the storage. False at the end mark
  // that closes a storage's elements, and when the input is cut short or
  // does not describe an element; elements made up to then stay.
  virtual bool operator<<(InStream& in);
  // A stream's length, or the bytes of every stream below a storage.
  virtual std::uint64_t GetItemSize() const;

 private:
  struct Releaser {
    void operator()(IEnumSTATSTG* enumerator) const;
  };

  OLEStorage m_storage;
  std::unique_ptr<IEnumSTATSTG, Releaser> m_enumerator;
  std::optional<std::u16string> m_itemName;
  bool m_itemIsStorage = false;
  std::uint64_t m_itemSize = 0;
};

}  // namespace kvl
