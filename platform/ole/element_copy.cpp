/*
 * Copies an element and everything below it into a storage, walking the source with an explicit
 * stack rather than recursion. Each popped entry creates a new element under its target storage. A
 * storage pushes its children with the new copy as their target. A stream gets its bytes through
 * CopyBytes, sharing one 64 KiB buffer across all streams. The first element created is kept, so
 * that on failure it can be passed to Discard and erased by name from `target`.
 */
#include "element_copy.h"

#include <vector>

#include "errors.h"

namespace xtplatform::ole {
namespace {

// Streams are copied through a buffer of this size: large enough for few
// calls, small enough to keep a 2 GiB stream out of memory.
constexpr std::size_t kCopyBlock = 64 * 1024;

HRESULT CopyBytes(Document& from, Element& source, Document& to, Element& copy, std::vector<std::byte>& buffer) {
  HRESULT result = from.Map(source);
  if (FAILED(result)) return result;
  // Sized once, so the copy never moves between the mini stream and sectors.
  result = to.Resize(copy, source.data.size);
  for (std::uint64_t offset = 0; SUCCEEDED(result) && offset < source.data.size;) {
    std::size_t got = 0;
    result = from.Read(source, offset, buffer, got);
    if (SUCCEEDED(result)) result = to.Write(copy, offset, std::span(buffer).first(got));
    offset += got;
    // A read that yields no bytes ends the loop, so a short source cannot make it spin.
    if (got == 0) break;
  }
  return result;
}

}  // namespace

HRESULT CopyElement(Document& from, Element& source, Document& to, Element& target, const std::u16string& name) {
  std::vector<std::byte> buffer(kCopyBlock);
  struct Pending {
    Element* source;
    Element* targetStorage;
    std::u16string name;
  };
  std::vector<Pending> pending{{&source, &target, name}};
  std::shared_ptr<Element> top;
  const HRESULT result = Guarded([&] {
    HRESULT step = S_OK;
    while (SUCCEEDED(step) && !pending.empty()) {
      Pending next = std::move(pending.back());
      pending.pop_back();
      const bool isStream = next.source->kind == ElementKind::Stream;
      auto copy = std::make_shared<Element>(isStream ? ElementKind::Stream : ElementKind::Storage, next.name);
      copy->clsid = next.source->clsid;
      copy->stateBits = next.source->stateBits;
      copy->parent = next.targetStorage;
      // A fresh extent is empty, and size zero is under the cutoff.
      copy->data.mini = true;
      next.targetStorage->children.emplace(next.name, copy);
      // The stack starts with `source` alone, so the first copy made is the top of the new
      // subtree.
      if (!top) top = copy;
      if (isStream) {
        step = CopyBytes(from, *next.source, to, *copy, buffer);
      } else {
        for (auto& [childName, child] : next.source->children) pending.push_back({child.get(), copy.get(), childName});
      }
    }
    return step;
  });
  if (FAILED(result) && top) {
    to.Discard(*top);
    target.children.erase(name);
  }
  return result;
}

}  // namespace xtplatform::ole
