// Menus: the records of the menu callbacks (add items, update items, command)
// and the menu table's item entries. A plug-in's menu is made and placed with
// the entries of xtapi/host_state.h; its items are commands with 16-bit ids
// that the host hands out.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"
#include "xtapi/host_state.h"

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

namespace xmvg {
// A command id no menu or item uses yet.
using NewCommandId = Entry<kCode, 4, XTStatus (*)(std::uint16_t* commandId)>;
// Appends an item that shows the host string's text and sends the command.
using AppendMenuItem = Entry<kCode, 5, XTStatus (*)(std::uint32_t menu, std::uint16_t commandId, std::uint32_t text)>;
// Enables (non-zero) or disables the item of the command; a disabled item
// cannot be chosen.
using EnableMenuItem = Entry<kCode, 6, XTStatus (*)(std::uint32_t menu, std::uint16_t commandId, std::uint8_t enable)>;
}  // namespace xmvg

}  // namespace xtapi
