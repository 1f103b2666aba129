// Internal to the compound-file layer: a storage handle (IStorage) on one
// storage element. It holds the element, the document, and its parent's
// handle, so the file stays whole while any handle on it is open.
#pragma once

#include <memory>

#include "com_object.h"
#include "document.h"
#include "modes.h"
#include "platform/ole_storage.h"

namespace xtplatform::ole {

class StorageObject final : public RefCounted<IStorage> {
 public:
  StorageObject(std::shared_ptr<Document> document, std::shared_ptr<Element> element, ComPtr<StorageObject> parent,
                DWORD mode, Access access);

  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) override;
  HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) override;
  HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                        IStorage** storage) override;
  HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                      IStorage** storage) override;
  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** enumerator) override;
  HRESULT DestroyElement(const OLECHAR* name) override;
  HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override;
  HRESULT MoveElementTo(const OLECHAR* name, IStorage* destination, const OLECHAR* newName, DWORD flags) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT SetClass(REFCLSID clsid) override;
  HRESULT Stat(STATSTG* stat, DWORD statFlag) override;

 private:
  ~StorageObject() override;

  bool CanChange() const { return access_.write && document_->Writable(); }
  // Makes a new element, replacing one of the same name when the mode says so.
  HRESULT AddElement(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, ElementKind kind,
                     Access& access, std::shared_ptr<Element>& added);
  HRESULT FindToOpen(const OLECHAR* name, DWORD mode, ElementKind kind, Access& access,
                     std::shared_ptr<Element>& found);
  HRESULT MoveOrCopy(Element& source, StorageObject& target, const std::u16string& newName, bool move);

  std::shared_ptr<Document> document_;
  std::shared_ptr<Element> element_;
  ComPtr<StorageObject> parent_;
  DWORD mode_;
  Access access_;
};

}  // namespace xtplatform::ole
