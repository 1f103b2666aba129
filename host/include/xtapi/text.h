// Text table: the stories shown in text boxes. A story is named by a
// host-wide reference that the story information of a box gives; its text
// reference is what the insert and change calls take. Run tables are arrays
// of {value, length} entries in a memory handle: style runs carry the style
// value of their formatting, text runs carry their flag word in the high 16
// bits and the style value in the low 16, so both agree on the low half.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

#pragma pack(push, 1)
// One entry of a run table.
struct XTRunEntry {
  std::uint32_t value;
  std::int32_t length;
};

// The character attributes of a style value. The first 28 words are the
// character-style record; the rest is the host's.
struct XTCharAttrRec {
  std::uint16_t fontId;        // word 0
  std::uint16_t style;         // word 0: style bits, 0xFFFF for mixed styles
  std::int32_t size;           // word 1: 16.16 points
  std::int16_t colour;         // word 2: colour id
  std::int16_t shade;          // word 2: percent
  std::int32_t scale;          // word 3: horizontal scale, 16.16 percent
  std::int32_t kerning;        // word 4: 16.16
  std::int32_t tracking;       // word 5: 16.16
  std::int32_t shiftFraction;  // word 6: baseline shift downwards as a 16.16 fraction of the size
  std::uint8_t script;         // word 7: explicit script and region, 0 for the font's
  std::uint8_t region;
  std::uint16_t reserved7;
  std::uint32_t reserved[29];  // words 8 to 36
};

// What the host tells of a text run by its value.
struct XTTextRunRec {
  std::uint16_t styleValue;
  std::uint16_t reserved0;
  std::uint32_t reserved[6];
  std::uint32_t flags;  // byte 28: the run's flag word
};
#pragma pack(pop)
static_assert(sizeof(XTRunEntry) == 8, "run entries are 8 bytes");
static_assert(sizeof(XTCharAttrRec) == 148, "the character-attribute record is 148 bytes");
static_assert(sizeof(XTTextRunRec) == 32, "the flag word of a text-run record is at byte 28");

// Run flag words of text runs.
inline constexpr std::uint32_t kRunFlagText = 0;
inline constexpr std::uint32_t kRunFlagObject = 1;  // an anchored item, or an opcode stored in the text
inline constexpr std::uint32_t kRunFlagPageLast = 5;
inline constexpr std::uint32_t kRunFlagPageCurrent = 6;
inline constexpr std::uint32_t kRunFlagPageNext = 7;
inline constexpr std::uint32_t kRunFlagHiddenEnd = 0x20;
inline constexpr std::uint32_t kRunFlagHiddenStart = 0x40;

// Marker search directions.
inline constexpr std::int32_t kSearchBackward = 0;
inline constexpr std::int32_t kSearchForward = 1;

// The per-story switch that keeps the story's layout live while it changes.
inline constexpr std::int32_t kLiveLayoutSwitch = 0;

namespace xtyg {
inline constexpr std::uint32_t kCode = FourCC("XTYG");
// The story a text box shows: its reference, length and selection (the two
// extra values). kParamError for a box that is no text box of the current
// document.
using GetStoryInfo = Entry<kCode, 1,
                           XTStatus (*)(std::int32_t box, std::uint32_t* story, std::int32_t* length,
                                        std::int32_t* selectionStart, std::int32_t* selectionEnd)>;
// Resize the handle to the table and give its entry count.
using GetStyleRuns = Entry<kCode, 2, XTStatus (*)(std::uint32_t story, std::uint32_t handle, std::uint32_t* count)>;
using GetTextRuns = Entry<kCode, 3, XTStatus (*)(std::uint32_t story, std::uint32_t handle, std::uint32_t* count)>;
// `count` characters from `start`; kParamError for a range outside the text.
using ReadText =
    Entry<kCode, 4, XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t count, char16_t* buffer)>;
using GetTextRef = Entry<kCode, 5, XTStatus (*)(std::uint32_t story, std::uint32_t* text)>;
// The attributes of a style value and the run value that goes with them.
using GetRunAttributes = Entry<kCode, 6,
                               XTStatus (*)(std::uint32_t text, std::uint32_t styleValue, XTCharAttrRec* attributes,
                                            std::uint16_t* runValue)>;
using GetTextRunRecord =
    Entry<kCode, 7,
          XTStatus (*)(std::uint32_t story, std::uint32_t runValue, XTTextRunRec* record, std::uint16_t* value)>;
// Follows every change of story text.
using TextChanged = Entry<kCode, 8, XTStatus (*)(std::int32_t value)>;
using GetStorySwitch = Entry<kCode, 9, XTStatus (*)(std::uint32_t story, std::int32_t which, std::uint8_t* on)>;
using SetStorySwitch = Entry<kCode, 10, XTStatus (*)(std::uint32_t story, std::int32_t which, std::uint8_t on)>;
using SetSelection =
    Entry<kCode, 11, XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t end, std::int32_t flags)>;
// Deletes [start, end); kParamError, changing nothing, for a range outside
// the text.
using DeleteText = Entry<kCode, 12, XTStatus (*)(std::uint32_t story, std::int32_t start, std::int32_t end)>;
// Lays the changed stories out again.
using UpdateText = Entry<kCode, 13, XTStatus (*)(std::int32_t a, std::int32_t b, std::int32_t c)>;
// Inserts plain text with the formatting at the position.
using InsertText = Entry<kCode, 14,
                         XTStatus (*)(std::uint32_t text, std::int32_t position, const char16_t* characters,
                                      std::int32_t length, std::int32_t flags)>;
// Copies [start, end) of one story's text with its formatting and runs to a
// position of another (or the same) story of the same project.
using ChangeText = Entry<kCode, 15,
                         XTStatus (*)(std::uint32_t fromText, std::int32_t start, std::int32_t end,
                                      std::uint32_t toText, std::int32_t position)>;
// The same between boxes of documents; 1 on success.
using CopyText =
    Entry<kCode, 16,
          std::uint8_t (*)(std::uint16_t fromDoc, std::int32_t fromBox, std::int32_t start, std::int32_t end,
                           std::uint16_t toDoc, std::int32_t toBox, std::int32_t position)>;
// The next hidden marker whose flag word has a bit of `flags` from *position
// towards `limit` (exclusive), forward or backward; *found 1 and its position
// when there is one, 0 and *position unchanged when not.
using FindMarker =
    Entry<kCode, 17,
          XTStatus (*)(std::uint32_t story, std::int32_t* position, std::int32_t limit, std::uint32_t flags,
                       std::int32_t argument, std::int32_t direction, std::int32_t reserved, std::uint8_t* found)>;
}  // namespace xtyg

}  // namespace xtapi
