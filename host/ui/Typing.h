// What a user types into an open project: the text goes into the story of
// the text box the cursor is in, replaces the selection there and leaves the
// insertion point after it; the project then needs saving.
#pragma once

#include <string_view>

#include "core/Host.h"

namespace xthost {

// Types `text` into the front project: into the current text box's story,
// or, when no text box is current, at the start of the first text box of
// the current layout's pages, where the host puts the cursor. False, with a journal
// entry and the host's error text, when no project is open, its layout has
// no text box, or the text holds a character no key types.
bool TypeText(Host& host, std::u16string_view text);

}  // namespace xthost
