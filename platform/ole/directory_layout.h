// Internal to the compound-file layer: the element tree as directory entries.
#pragma once

#include <vector>

#include "element.h"
#include "format.h"

namespace xtplatform::ole {

// An element's place in the directory: the links and colour of its entry.
struct DirectoryPlace {
  const Element* element;
  std::uint32_t left = kNoEntry;
  std::uint32_t right = kNoEntry;
  std::uint32_t child = kNoEntry;
  std::uint8_t color = kBlack;
};

// Entry 0 is the root; the storages follow breadth first, each one's elements
// numbered together in name order and linked as a balanced red-black tree
// (black but for the last level when it is not full), so the same tree always
// gives the same entries.
std::vector<DirectoryPlace> LayOutDirectory(const Element& root);

// The entry of a place; start sectors and sizes come from the extents.
DirectoryEntry EntryAt(const DirectoryPlace& place);

}  // namespace xtplatform::ole
