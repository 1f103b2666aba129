// The host's line layout: small, deterministic and exact, so that paragraph
// coordinates, overflow and frame growth can be computed by hand.
// - Every character advances half its font size (monospace); characters 13
//   (paragraph end), 11 (column break), 12 (frame break) and 7 (soft return)
//   end their line and take no room.
// - A line holds what fits between the box's text inset plus the
//   paragraph's indents (the first indent on its first line). A character
//   that does not fit ends the line after the last space before it; a space
//   that does not fit hangs at the line's end; a word longer than the line is
//   cut; every line holds at least one character.
// - A line is max(leading, 1.2 x its largest font size) high (leading 0 is
//   automatic). Lines stack from the top inset; a paragraph's space before
//   goes above its first line unless that line begins a box, its space after
//   below its last line.
// - The text flows through the box chain: a line whose bottom passes the
//   box's bottom inset goes to the next box, laid out again for its width. In
//   the last box it and every line after it are not placed (they stack on
//   below the box, which is how far the text overflows).
// Positions are box coordinates: from the box's top-left corner, unrotated.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/Project.h"

namespace xthost::model {

struct LaidLine {
  std::int32_t start = 0;   // story position of its first character
  std::int32_t length = 0;  // its characters, with the break that ends it
  Fixed top = 0;
  Fixed left = 0;
  Fixed right = 0;  // the end of its last character, trailing spaces and the
                    // break left out
  Fixed height = 0;
  Fixed size = 0;  // its largest font size
  std::int32_t paragraph = 0;
  bool paragraphStart = false;
  bool paragraphEnd = false;  // ends with character 13
  bool placed = true;
  bool operator==(const LaidLine&) const = default;
};

struct BoxLines {
  std::int32_t box = 0;
  std::int32_t textOffset = 0;  // story position where the box's text begins
  std::vector<LaidLine> lines;  // none when the text does not reach the box
};

inline bool IsLineBreak(char16_t c) { return c == 13 || c == 11 || c == 12 || c == 7; }

// The box before each box of a text chain (box -> the box whose text flows
// into it).
std::unordered_map<std::int32_t, std::int32_t> PreviousBoxes(const Project& project);
// The chain `box` belongs to, from its first box to its last, given the
// boxes before each; loops end it.
std::vector<std::int32_t> ChainOf(const Project& project, std::int32_t box,
                                  const std::unordered_map<std::int32_t, std::int32_t>& previous);

// The lines of the story of a text box, for every box of its chain in chain
// order; empty for an item that is no text box.
std::vector<BoxLines> LayOutChain(const Project& project, std::int32_t box);
// The lines of a chain given from its first box, in its order.
std::vector<BoxLines> LayOutChain(const Project& project, const std::vector<std::int32_t>& chain);
// The lines of one box of a chain.
BoxLines LayOutBox(const Project& project, std::int32_t box);

}  // namespace xthost::model
