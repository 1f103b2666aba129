// Internal to the compound-file layer: the element tree as directory entries.
#pragma once

#include <vector>

#include "element.h"
#include "format.h"

namespace xtplatform::ole {

// Entry 0 is the root; the storages follow breadth first, each one's elements
// numbered together in name order and linked as a balanced red-black tree
// (black but for the last level when it is not full), so the same tree always
// gives the same entries. Start sectors and sizes come from the extents.
std::vector<DirectoryEntry> LayOutDirectory(const Element& root);

}  // namespace xtplatform::ole
