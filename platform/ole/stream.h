// Internal to the compound-file layer: a stream handle (IStream) with its own
// seek position; clones share the stream and the parent storage handle.
#pragma once

#include <memory>

#include "com_object.h"
#include "document.h"
#include "modes.h"
#include "platform/ole_storage.h"

namespace xtplatform::ole {

class StorageObject;

class StreamObject final : public RefCounted<IStream> {
 public:
  StreamObject(std::shared_ptr<Document> document, std::shared_ptr<Element> element, ComPtr<StorageObject> parent,
               DWORD mode, Access access, std::uint64_t position = 0);

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Clone(IStream** clone) override;
  HRESULT Stat(STATSTG* stat, DWORD statFlag) override;

 private:
  ~StreamObject() override;

  std::shared_ptr<Document> document_;
  std::shared_ptr<Element> element_;
  ComPtr<StorageObject> parent_;
  DWORD mode_;
  Access access_;
  std::uint64_t position_;
};

}  // namespace xtplatform::ole
