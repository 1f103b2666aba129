// The plug-ins' menus as a user meets them: the host asks the plug-ins for
// their items once, brings the items' enabled state up to date before a menu
// is shown, and sends the command of an item the user picks.
#pragma once

#include <string_view>

#include "core/Host.h"

namespace xthost {

// Sends the add-menu-items callback (code 6).
void SendMenuAdd(Host& host);
// Sends the update-menu-items callback (code 7).
void SendMenuUpdate(Host& host);
// Picks the item whose text is `text` (blanks around either text and the
// case of ASCII letters do not count; an item written exactly so comes
// first), as a user would: the menus are updated first, and a disabled item
// sends nothing. False, with a journal entry and the host's error text
// (which names the items there are), when no enabled item has that text.
bool PickMenuItem(Host& host, std::string_view text);

}  // namespace xthost
