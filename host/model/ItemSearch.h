// The items a layout's view shows, in the order the host searches them: its
// pages show the layout's spreads, its master pages every master spread.
// Spread by spread, each item in its spread's order, a group followed by its
// members and a text box by the items anchored in its story (each story's
// once, where its first shown box stands).
#pragma once

#include <cstdint>
#include <vector>

#include "model/Project.h"

namespace xthost::model {

std::vector<std::int32_t> ItemsInView(const Project& project, std::size_t layout, bool masterPages);

}  // namespace xthost::model
