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

// A text object: characters with the character attributes they take.
struct XTTextObject {
  const char16_t* characters;
  std::int32_t count;
  XTCharAttrRec attributes;
};

// Character classes of GetCharClass.
inline constexpr std::int32_t kCharClassControl = 2;  // other control characters
inline constexpr std::int32_t kCharClassObject = 4;   // anchored items, markers, page numbers
inline constexpr std::int32_t kCharClassBreak = 8;    // paragraph ends, line and frame breaks
inline constexpr std::int32_t kCharClassSpace = 16;   // spaces and tabs
inline constexpr std::int32_t kCharClassOrdinary = 32;

// Boundary kinds of NextTextBoundary.
inline constexpr std::int32_t kTextRunBoundary = 8;

// Page-number characters of InsertSpecialChar.
inline constexpr std::uint16_t kPageLastCode = 0x01;
inline constexpr std::uint16_t kPageCurrentCode = 0x02;
inline constexpr std::uint16_t kPageNextCode = 0x03;
// The paragraph-id opcode, and the first character of every inserted opcode run.
inline constexpr std::uint32_t kParagraphIdOpcode = 136;
// The opcode GetRunOpcode answers for an anchored item that carries no mark.
inline constexpr std::uint32_t kAnchoredItemOpcode = 1;
inline constexpr char16_t kOpcodeLeadChar = 0xFEFF;

// Character attributes of SetTextAttribute.
inline constexpr std::int32_t kAttrColour = 5;   // a colour id
inline constexpr std::int32_t kAttrFont = -101;  // a font id
// Style bits: when every character of the selection has all the bits, they
// are turned off; otherwise they are turned on.
inline constexpr std::int32_t kAttrStyle = -102;
inline constexpr std::int32_t kAttrSize = -103;           // 16.16 points
inline constexpr std::int32_t kAttrBaselineShift = -104;  // 16.16 points upwards
inline constexpr std::int32_t kAttrShade = -105;          // percent, 0 to 100
inline constexpr std::int32_t kAttrScale = -106;          // horizontal scale, 16.16 percent
inline constexpr std::int32_t kAttrKerning = -108;        // 16.16
inline constexpr std::int32_t kAttrTracking = -109;       // 16.16
// A plug-in's text mark: a 24-bit identifier V, 0 to clear. Marked text is an
// opcode run whose opcode holds the three bytes of V in reverse order in its
// upper 24 bits (0x414B42 reads back as 0x424B41xx); an anchored item keeps
// its item and carries the mark as its opcode.
inline constexpr std::int32_t kAttrMark = -111;
constexpr std::uint32_t MarkOpcode(std::uint32_t identifier) {
  return ((identifier & 0xFF) << 24) | (((identifier >> 8) & 0xFF) << 16) | (((identifier >> 16) & 0xFF) << 8);
}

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
// The opcode stored in the text at a position: an opcode run's own (136 for
// a paragraph id, a plug-in's text mark); 1 for an anchored item that carries
// no mark; 0 where no object run stands.
using GetRunOpcode =
    Entry<kCode, 18,
          XTStatus (*)(std::uint32_t story, std::int32_t position, std::uint32_t text, std::uint32_t* opcode)>;
// The item anchored at a position of the text, 0 for none; `box` (0: any)
// must show the text.
using AnchoredItemAt = Entry<kCode, 19, std::int32_t (*)(std::uint32_t text, std::int32_t position, std::int32_t box)>;
// The class of the character at a position (see kCharClass...).
using GetCharClass = Entry<kCode, 20, XTStatus (*)(std::uint32_t text, std::int32_t position, std::int32_t* charClass)>;
// Where the character after the one at `position` begins: a surrogate pair
// is one character of two units. The text length at its end.
using NextCharPosition = Entry<kCode, 21, XTStatus (*)(std::uint32_t text, std::int32_t position, std::int32_t* next)>;
// The next boundary of `kind` at or after `position`, in `direction`
// (kSearchForward only); kTextRunBoundary: where the text run that holds the
// position ends (the text length at the end).
using NextTextBoundary = Entry<kCode, 22,
                               XTStatus (*)(std::uint32_t story, std::int32_t position, std::int32_t direction,
                                            std::int32_t kind, std::int32_t* boundary)>;
// Inserts a page-number character (kPageLastCode, kPageCurrentCode,
// kPageNextCode) with the formatting at the position.
using InsertSpecialChar = Entry<kCode, 23, XTStatus (*)(std::uint32_t text, std::int32_t position, std::uint16_t code)>;
// Inserts an opcode run: kOpcodeLeadChar followed by the characters, so the
// characters stand after the run's first one.
using InsertOpcodeText = Entry<kCode, 24,
                               XTStatus (*)(std::uint32_t text, std::int32_t position, std::uint32_t opcode,
                                            const char16_t* characters, std::int32_t count)>;
// Inserts characters with the character attributes of the object's record.
using InsertTextObject =
    Entry<kCode, 25, XTStatus (*)(std::uint32_t text, std::int32_t position, const XTTextObject* object)>;
// Applies one character attribute (kAttr...) to the selection of the story
// (0: the current box's). On an insertion point it applies to the next text
// inserted at that point, until the selection changes.
using SetTextAttribute = Entry<kCode, 26, XTStatus (*)(std::uint32_t story, std::int32_t selector, std::int32_t value)>;
// The character attributes of the selection (of the text an insertion point
// gives to inserted text); the style bits read 0xFFFF when they differ.
using GetSelectionAttributes = Entry<kCode, 27, XTStatus (*)(std::uint32_t story, XTCharAttrRec* attributes)>;
// The product of two 16.16 values, rounded to the nearest.
using FixedMultiply = Entry<kCode, 28, std::int32_t (*)(std::int32_t a, std::int32_t b)>;
}  // namespace xtyg

}  // namespace xtapi
