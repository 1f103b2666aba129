// The host's line layout: deterministic, with the real metrics of the faces
// the PDF output draws (model/TextSetting.h says how each character is set),
// so that line records, frame growth, paragraph coordinates and the PDF agree.
// - A line holds what fits between the box's text inset plus the
//   paragraph's indents (the first indent on its first line; after an
//   "indent here" character, its place on the paragraph's later lines). A
//   character that does not fit ends the line after the last space (or soft
//   hyphen) before it; a space that does not fit hangs at the line's end; a
//   word longer than the line is cut; every line holds at least one
//   character. Characters 13, 11, 12 and 7 end their line and take no room.
// - Alignment: centred and right-aligned lines move right by half or all of
//   the room they leave; justified lines widen their spaces to fill it,
//   except a paragraph's last line and lines ended by a break (forced
//   justification widens those too).
// - A line is max(leading, 1.2 x its largest font size) high (leading 0 is
//   automatic), higher when an anchored item stands on its baseline; the
//   baseline stands the largest descent of its faces above its bottom.
//   Lines stack from the top inset; a paragraph's space before goes above
//   its first line unless that line begins a box, its space after below its
//   last line.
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
#include "model/TextSetting.h"

namespace xthost::model {

struct LaidLine {
  std::int32_t start = 0;   // story position of its first character
  std::int32_t length = 0;  // its characters, with the break that ends it
  Fixed top = 0;
  Fixed left = 0;    // where it begins, alignment included
  Fixed indent = 0;  // where it was set from: its left edge before alignment
  Fixed right = 0;  // the end of its last character, trailing spaces and the
                    // break left out
  Fixed height = 0;
  Fixed baseline = 0;     // from its top
  Fixed spaceExtra = 0;   // what each space gains in a justified line
  Fixed size = 0;  // its largest font size
  std::int32_t paragraph = 0;
  bool paragraphStart = false;
  bool paragraphEnd = false;  // ends with character 13
  bool placed = true;
  bool hyphen = false;  // ends at a soft hyphen, which shows
  bool operator==(const LaidLine&) const = default;
};

struct BoxLines {
  std::int32_t box = 0;
  std::int32_t textOffset = 0;  // story position where the box's text begins
  std::vector<LaidLine> lines;  // none when the text does not reach the box
};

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
// The lines of a chain given from its first box, in its order; page numbers
// are found through `places` when given (callers that lay out many chains
// share one).
std::vector<BoxLines> LayOutChain(const Project& project, const std::vector<std::int32_t>& chain,
                                  PlaceIndex* places = nullptr);
// The lines of one box of a chain.
BoxLines LayOutBox(const Project& project, std::int32_t box);

// A character of a laid-out line where the layout put it.
struct PlacedChar {
  std::int32_t position = 0;
  Fixed x = 0;  // box coordinates
  SetChar set;  // a justified line's spaces with their extra width
  // Its style (StorySetter::StyleAt), kept by the placer's setter.
  const TextStyle* style = nullptr;
};

// Places the characters of a story's laid-out lines, box by box, exactly as
// the layout set them: what the PDF output draws.
class LinePlacer {
 public:
  LinePlacer(const Project& project, const Story& story, PlaceIndex* places = nullptr)
      : setter_(project, story, places) {}
  // The box the next lines belong to, and the boxes before and after it in
  // its chain (0 for none).
  void SetBox(const Item& box, std::int32_t previous, std::int32_t next);
  std::vector<PlacedChar> Place(const LaidLine& line);
  const StorySetter& Setter() const { return setter_; }

 private:
  StorySetter setter_;
  Fixed inset_ = 0;
};

// The paragraph format of a story's paragraph `index` (the plain format for
// one out of range).
const ParaFormat& ParagraphFormat(const Project& project, const Story& story, std::int32_t index);
// The same from the story's paragraph formats, as Story::Paragraphs() gives them.
const ParaFormat& FormatOfParagraph(const Project& project, const std::vector<std::uint16_t>& paragraphs,
                                    std::int32_t index);

}  // namespace xthost::model
