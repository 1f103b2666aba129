// Records of the menu callbacks (add items, update items, command).
#pragma once

#include <cstdint>

namespace xtapi {

struct xtaddmenuitemsrec {
  std::uint32_t code;
  std::uint32_t reserved;
};

struct xtupdatemenuitemsrec {
  std::uint32_t code;
  std::uint32_t reserved;
};

struct xthandlecommandrec {
  std::uint32_t code;
  std::uint32_t commandId;  // the menu item's command
};

}  // namespace xtapi
