/*
 * Serves IEnumSTATSTG over a fixed list of items taken at construction, with next_ as the cursor
 * that Next and Skip advance and Reset returns to zero; the held storage reference keeps its
 * source alive while the enumerator lives.
 */
#include "enumerator.h"

#include "errors.h"
#include "task_memory.h"

namespace xtplatform::ole {

ElementEnumerator::ElementEnumerator(ComPtr<IStorage> storage, std::vector<Item> items)
    : storage_(std::move(storage)), items_(std::move(items)) {}

HRESULT ElementEnumerator::Next(ULONG count, STATSTG* elements, ULONG* fetched) {
  return Guarded([&] {
    if (fetched) *fetched = 0;
    if (!elements) return STG_E_INVALIDPOINTER;
    // Without a count to report, only one element at a time makes sense.
    if (!fetched && count != 1) return STG_E_INVALIDPARAMETER;
    ULONG done = 0;
    // Stops at count or at the list's end: with 5 items and next_ at 3, Next(4) fills 2 elements
    // and returns S_FALSE.
    while (done < count && next_ < items_.size()) {
      const Item& item = items_[next_];
      STATSTG& stat = elements[done];
      stat = STATSTG{};
      stat.pwcsName = TaskStringCopy(item.name);
      // When a name copy fails, the names already handed out in this call are freed and next_ is
      // moved back, so the call consumes nothing.
      if (!stat.pwcsName) {
        for (ULONG i = 0; i < done; ++i) CoTaskMemFree(elements[i].pwcsName);
        next_ -= done;
        return STG_E_INSUFFICIENTMEMORY;
      }
      stat.type = item.type;
      stat.cbSize.QuadPart = item.size;
      stat.clsid = item.clsid;
      stat.grfStateBits = item.stateBits;
      ++done;
      ++next_;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  });
}

HRESULT ElementEnumerator::Skip(ULONG count) {
  const std::size_t left = items_.size() - next_;
  if (count > left) {
    next_ = items_.size();
    return S_FALSE;
  }
  next_ += count;
  return S_OK;
}

HRESULT ElementEnumerator::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace xtplatform::ole
