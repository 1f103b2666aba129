// Line table: the laid-out lines of a box's text, the bounding boxes of a
// box with and without its overflowing text, the host-wide coordinate and
// box modes, paragraph and character attributes over a range of a story,
// and the host's fixed-point-to-text call. The layout is made again from the
// document whenever it is asked for, so it always follows the last edit.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"
#include "xtapi/pages.h"

namespace xtapi {

#pragma pack(push, 1)
// One laid-out line of a box; positions are 16.16 points from the box's
// top-left corner (unrotated).
struct XTLineRecord {
  std::int32_t start;   // its first character, from the box's text offset
  std::int32_t length;  // its characters, with the break that ends it
  std::int32_t top;     // kLineNotPlaced or kLineEmpty instead of a position
  std::int32_t left;
  std::int32_t right;  // the end of its last character (trailing spaces and the break left out)
  std::int32_t height;
  std::int32_t fontSize;   // its largest font size
  std::int32_t paragraph;  // the paragraph's index in the story
  std::uint32_t flags;     // kLine*
  std::int32_t reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(XTLineRecord) == 76, "line records are 76 bytes");

// A line that does not fit into the last box of its chain.
inline constexpr std::int32_t kLineNotPlaced = 0x7CCCCCCC;
// The one record of a box that the text does not reach. Every marker value
// is at least this.
inline constexpr std::int32_t kLineEmpty = 0x72222222;
inline constexpr std::uint32_t kLineParagraphStart = 0x1;
inline constexpr std::uint32_t kLineParagraphEnd = 0x2;

// Coordinate modes: spread coordinates, or coordinates from the top-left
// corner of the box's page. The host starts in page coordinates.
inline constexpr std::int32_t kPageCoordinates = 0;
inline constexpr std::int32_t kSpreadCoordinates = 1;
// Bounding-box modes: the box's frame as it stands, or the upright rectangle
// around the rotated frame.
inline constexpr std::int32_t kFrameBounds = 1;
inline constexpr std::int32_t kRotatedBounds = 2;
// The box mode a geometry write-back expects: the box keeps its content in
// place and lays its text out again.
inline constexpr std::int32_t kBoxModeGeometry = 3;

// Attribute selectors.
inline constexpr std::int32_t kCharFontSize = 3;
inline constexpr std::int32_t kParaLeading = 0x1d;
inline constexpr std::int32_t kParaSpaceBefore = 0x1e;
inline constexpr std::int32_t kParaSpaceAfter = 0x1f;
inline constexpr std::int32_t kParaStyleSheet = 0x37;
// The style-sheet attribute of a range whose paragraphs differ.
inline constexpr std::int32_t kMixedStyleSheets = -1;

namespace ltye {
inline constexpr std::uint32_t kCode = FourCC("LTYE");
// Resizes the handle to the box's line records (76 bytes each) and gives the
// story position where the box's text begins. kParamError for an item that
// is no text box.
using GetLineRecords = Entry<kCode, 1, XTStatus (*)(std::int32_t box, std::uint32_t handle, std::int32_t* textOffset)>;
// "fgetbbox": the box's bounds in the coordinate mode.
using GetBoxBBox = Entry<kCode, 2, XTStatus (*)(std::int32_t box, std::int32_t mode, XTFixedRect* bounds)>;
// "fgetobsbbox": the same, grown to hold the lines that overflow the box.
using GetBoxObsBBox = Entry<kCode, 3, XTStatus (*)(std::int32_t box, std::int32_t mode, XTFixedRect* bounds)>;
using GetCoordinateMode = Entry<kCode, 4, XTStatus (*)(std::int32_t* mode)>;
using SetCoordinateMode = Entry<kCode, 5, XTStatus (*)(std::int32_t mode)>;
using GetBoxMode = Entry<kCode, 6, XTStatus (*)(std::int32_t* mode)>;
using SetBoxMode = Entry<kCode, 7, XTStatus (*)(std::int32_t mode)>;
// A paragraph attribute of the paragraph at `start` (16.16 points), or for
// kParaStyleSheet the id of the paragraphs' style sheet over [start, end)
// (0 for none, kMixedStyleSheets when they differ).
using GetParagraphAttribute = Entry<kCode, 8,
                                    XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t end,
                                                 std::int32_t selector, std::int32_t* value)>;
// A character attribute of the character at `start` (of the last one at the
// end of the text).
using GetCharacterAttribute = Entry<kCode, 9,
                                    XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t end,
                                                 std::int32_t selector, std::int32_t* value)>;
// A 16.16 value as decimal text with ',' as its decimal mark ("12,5"),
// zero-terminated; kParamError when it does not fit.
using FixedToText = Entry<kCode, 10, XTStatus (*)(std::int32_t value, char* text, std::int32_t capacity)>;
}  // namespace ltye

}  // namespace xtapi
