// Internal to the compound-file layer: the element tree of an open file. The
// tree owns its elements; handles share them while open, and an element that
// is open is never taken out of the tree (see IStorage in ole_storage.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chain_table.h"
#include "format.h"
#include "names.h"

namespace xtplatform::ole {

enum class ElementKind : std::uint8_t { Root, Storage, Stream };

// Where a stream's bytes are: its sectors in order, or its mini sectors in the
// mini stream while it is under the cutoff. The root's extent is the mini
// stream itself.
struct Extent {
  std::uint64_t size = 0;
  bool mini = false;
  std::vector<std::uint32_t> units;
  // In a file being read: the first sector from the directory, followed when
  // the stream is first opened, into `units` for mini sectors and into
  // `runs` of consecutive sectors for sectors (`units` stays empty then).
  std::uint32_t start = kEndOfChain;
  bool mapped = false;
  std::vector<UnitRun> runs;
};

struct Element {
  using Children = std::map<std::u16string, std::shared_ptr<Element>, NameOrder>;

  Element(ElementKind kind, std::u16string name) : kind(kind), name(std::move(name)) {}
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Frees the subtree without recursion: a file may nest storages deeply.
  ~Element();

  bool IsStorage() const { return kind != ElementKind::Stream; }

  ElementKind kind;
  std::u16string name;
  CLSID clsid{};
  std::uint32_t stateBits = 0;
  Extent data;
  Children children;
  Element* parent = nullptr;  // the storage holding it; null for the root
  unsigned openHandles = 0;   // storage, stream and clone handles on it
};

// Calls visit(element) for `top` and everything below it, parents first,
// without recursion.
template <typename Visit>
void ForEachInSubtree(Element& top, Visit&& visit) {
  std::vector<Element*> pending{&top};
  while (!pending.empty()) {
    Element* const element = pending.back();
    pending.pop_back();
    visit(*element);
    for (auto& [name, child] : element->children) pending.push_back(child.get());
  }
}

}  // namespace xtplatform::ole
