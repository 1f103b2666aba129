// Registers the markers of one story the way the layout analysis numbers
// them: anchored items first, one number each; then the other markers, a
// pair sharing one number, while an opcode stored in the text takes the next
// number without using it up.
#pragma once

#include <cstdint>

#include "Filter/Mapper.h"

namespace engine_tests {

// Registers the story of `box` in the mapper's register, numbering from
// `first`; the next free number.
std::int32_t RegisterStoryMarkers(Mapper& mapper, std::int32_t box, std::int32_t first = 0);

}  // namespace engine_tests
