#include "directory_layout.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace xtplatform::ole {

DirectoryEntry EntryAt(const DirectoryPlace& place) {
  const Element& element = *place.element;
  DirectoryEntry entry;
  entry.left = place.left;
  entry.right = place.right;
  entry.child = place.child;
  entry.color = place.color;
  std::copy(element.name.begin(), element.name.end(), entry.name.begin());
  entry.nameBytes = static_cast<std::uint16_t>(2 * (element.name.size() + 1));
  entry.clsid = element.clsid;
  entry.stateBits = element.stateBits;
  switch (element.kind) {
    case ElementKind::Root:
      entry.type = kTypeRoot;
      break;
    case ElementKind::Storage:
      entry.type = kTypeStorage;
      break;
    case ElementKind::Stream:
      entry.type = kTypeStream;
      break;
  }
  if (element.kind == ElementKind::Storage) {
    entry.startSector = 0;
    entry.size = 0;
  } else {
    entry.startSector = element.data.units.empty() ? kEndOfChain : element.data.units.front();
    entry.size = element.data.size;
  }
  return entry;
}

namespace {

// Links entries [base, base + count) as a tree balanced by halving the
// range. Every path to a missing child then has bit_width(count) or one
// fewer nodes; painting the nodes of the deepest level red, when that level
// is not full, gives every path the same number of black nodes.
void LinkTree(std::vector<DirectoryPlace>& entries, std::uint32_t base, std::uint32_t count, std::uint32_t& topLink) {
  const auto height = static_cast<std::uint32_t>(std::bit_width(count));
  const bool full = ((count + 1) & count) == 0;
  struct Range {
    std::uint32_t low;
    std::uint32_t high;
    std::uint32_t depth;
    std::uint32_t* link;
  };
  std::vector<Range> pending{{0, count, 0, &topLink}};
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    if (range.low >= range.high) continue;
    const std::uint32_t middle = range.low + (range.high - range.low) / 2;
    DirectoryPlace& node = entries[base + middle];
    *range.link = base + middle;
    node.color = !full && range.depth + 1 == height ? kRed : kBlack;
    pending.push_back({range.low, middle, range.depth + 1, &node.left});
    pending.push_back({middle + 1, range.high, range.depth + 1, &node.right});
  }
}

}  // namespace

std::vector<DirectoryPlace> LayOutDirectory(const Element& root) {
  std::vector<DirectoryPlace> entries{DirectoryPlace{&root}};
  struct Storage {
    const Element* element;
    std::uint32_t id;
  };
  std::vector<Storage> storages{{&root, 0}};
  for (std::size_t next = 0; next < storages.size(); ++next) {
    const auto [storage, id] = storages[next];
    const auto base = static_cast<std::uint32_t>(entries.size());
    for (const auto& [name, child] : storage->children) {
      if (child->IsStorage()) storages.push_back({child.get(), static_cast<std::uint32_t>(entries.size())});
      entries.push_back(DirectoryPlace{child.get()});
    }
    // No entry is added while the tree is linked, so the links stay valid.
    LinkTree(entries, base, static_cast<std::uint32_t>(storage->children.size()), entries[id].child);
  }
  return entries;
}

}  // namespace xtplatform::ole
