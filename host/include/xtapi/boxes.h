// Box table: the current box of the current document's view, and what the
// host tells of a box of the front document. Making a box current leaves it
// pending until the host settles it (its text becomes the one that text calls
// without a story act on).
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi::xbyl {

inline constexpr std::uint32_t kCode = FourCC("XBYL");

// 0 when no box is current.
using GetCurrentBox = Entry<kCode, 1, XTStatus (*)(std::int32_t* box)>;
// kParamError for a box the front project does not hold.
using SetCurrentBox = Entry<kCode, 2, XTStatus (*)(std::int32_t box)>;
using GetBoxPending = Entry<kCode, 3, XTStatus (*)(std::int32_t box, std::uint8_t* pending)>;
using SettleBox = Entry<kCode, 4, XTStatus (*)(std::int32_t box)>;
// 1 for a text box, 0 for any other item and for a box the document lacks.
using IsTextBox = Entry<kCode, 5, std::uint8_t (*)(std::int32_t box)>;
// The box whose text flows into `box`; 0 for the first box of a chain and for
// anything that is not a text box.
using PreviousInChain = Entry<kCode, 6, std::int32_t (*)(std::int32_t box)>;
// The box its text flows on into; 0 for the last box of a chain and for
// anything that is not a text box.
using NextInChain = Entry<kCode, 7, std::int32_t (*)(std::int32_t box)>;

}  // namespace xtapi::xbyl
