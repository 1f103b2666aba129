// Internal to the compound-file layer: the element enumerator
// (IEnumSTATSTG). It lists the elements a storage held when it was made, and
// holds the storage handle, so the file stays open while it lives.
#pragma once

#include <string>
#include <vector>

#include "com_object.h"
#include "platform/ole_storage.h"

namespace xtplatform::ole {

class ElementEnumerator final : public RefCounted<IEnumSTATSTG> {
 public:
  struct Item {
    std::u16string name;
    DWORD type;
    std::uint64_t size;
    CLSID clsid;
    DWORD stateBits;
  };

  ElementEnumerator(ComPtr<IStorage> storage, std::vector<Item> items);

  HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;

 private:
  ~ElementEnumerator() override = default;

  ComPtr<IStorage> storage_;
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

}  // namespace xtplatform::ole
