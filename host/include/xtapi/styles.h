// Style-sheet table: the style sheets of the front project in its list
// order, their records, and applying a paragraph style sheet to text.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

#pragma pack(push, 1)
// The host's record of a style sheet.
struct XTStyleSheetRec {
  char16_t name[64];  // zero-padded; a name of 64 characters has no terminator
  std::int16_t id;
  std::uint16_t kind;
  std::uint16_t charFormat;  // the host's format indexes
  std::uint16_t paraFormat;
  std::uint8_t reserved[136];
};
#pragma pack(pop)
static_assert(sizeof(XTStyleSheetRec) == 272, "the style-sheet record is 272 bytes");

inline constexpr std::uint16_t kParagraphStyleSheet = 1;
inline constexpr std::uint16_t kCharacterStyleSheet = 2;

namespace xsij {
inline constexpr std::uint32_t kCode = FourCC("XSIJ");
// The number of style sheets of the front project (kParamError without one).
using GetStyleSheetCount = Entry<kCode, 1, XTStatus (*)(std::int32_t* count)>;
// The id and kind of the style sheet at `index` (from 0) of the list.
using GetStyleSheetAt = Entry<kCode, 2, XTStatus (*)(std::int32_t index, std::int16_t* id, std::uint16_t* kind)>;
using GetStyleSheetRecord = Entry<kCode, 3, XTStatus (*)(std::int16_t id, XTStyleSheetRec* record)>;
// Gives every paragraph that [start, end) touches the paragraph style
// sheet's paragraph format, and its text the sheet's character format.
using ApplyParagraphStyleSheet =
    Entry<kCode, 4, XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t end, std::int16_t id)>;
}  // namespace xsij

}  // namespace xtapi
