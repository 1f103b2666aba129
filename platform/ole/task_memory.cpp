/*
 * Supplies the process's one IMalloc, backed by malloc and free. TaskStringCopy allocates through
 * it the strings returned to callers, CoGetMalloc hands it out, and CoTaskMemFree frees with the
 * same free.
 */
#include "task_memory.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ole_storage.h"

namespace xtplatform::ole {
namespace {

// The process's one task allocator: it is never destroyed, so its reference
// count only answers callers.
class TaskAllocator final : public IMalloc {
 public:
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // A zero-byte request gets one byte, so a success is never null.
  void* Alloc(SIZE_T bytes) override { return std::malloc(bytes == 0 ? 1 : bytes); }
  void Free(void* memory) override { std::free(memory); }
};

TaskAllocator& TheTaskAllocator() {
  // Built on first use and never destroyed.
  static TaskAllocator allocator;
  return allocator;
}

}  // namespace

OLECHAR* TaskStringCopy(std::u16string_view text) {
  // Allocates room for the text plus one terminator: three characters take 8 bytes.
  auto* copy = static_cast<OLECHAR*>(TheTaskAllocator().Alloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

}  // namespace xtplatform::ole

HRESULT CoGetMalloc(DWORD context, IMalloc** allocator) {
  if (!allocator) return E_INVALIDARG;
  *allocator = nullptr;
  // Only the task context is served; the out-pointer is already null on this failure.
  if (context != MEMCTX_TASK) return E_INVALIDARG;
  *allocator = &xtplatform::ole::TheTaskAllocator();
  return S_OK;
}

void CoTaskMemFree(void* memory) { std::free(memory); }
