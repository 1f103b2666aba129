// The engine's constant tables between the host's character codes and style
// bits and the exchange vocabulary: special characters, control characters
// (four tables), special text codes, style bits, vertical placement, and the
// byte table that turns Windows font names into Mac Roman; with their
// lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// ---- special characters -----------------------------------------------------

struct SpecialCharEntry {
  std::uint16_t code;
  std::int32_t kind;  // 0 breaks and tabs; 5, 6, 7 the page numbers (the story-text run types)
  const char16_t* name;
  const char16_t* value;  // null for none
};
std::span<const SpecialCharEntry> SpecialCharTable();

// The row of the code (the first of equal codes); null for none.
const SpecialCharEntry* FindSpecialCharEntry(std::uint16_t code);
// The first row whose name equals `name` and whose value is present exactly
// when `value` is given, and then equals it; null for none.
const SpecialCharEntry* MatchSpecialCharText(const char16_t* name, const char16_t* value);

// ---- control characters -----------------------------------------------------

// Classes of control-character entries; bit 0 is the entry's non-breaking
// flag and belongs to the class.
enum ControlClass : std::uint32_t {
  kSubstitute = 0x01000000,
  kSubstituteNonBreaking = 0x01000001,
  kSubstituteOnImport = 0x01000002,
  kMarkerUnit = 0x02000000,
  kSpecialByte = 0x04000000,
  kSubstituteInCodePage = 0x08000000,
  kDrop1 = 0x10000000,
  kDrop2 = 0x20000000,
  kDrop3 = 0x40000000,
};

struct ControlCharEntry {
  std::uint32_t classWord;
  std::uint16_t code;
  std::uint16_t value;
};
// Table A: codes 0 to 31 by code. Table B: the one non-breaking entry looked
// at before table A. Table C: codes above 31. Table D: the import's reverse
// lookups.
std::span<const ControlCharEntry> ControlTableA();
const ControlCharEntry& ControlTableB();
std::span<const ControlCharEntry> ControlTableC();
std::span<const ControlCharEntry> ControlTableD();

// The entry of a code with that non-breaking flag, or null: codes above 31
// in table C, others in table B and then table A, each accepted only when
// its flag bit equals `nonBreaking`.
const ControlCharEntry* FindControlCharEntry(std::uint16_t code, bool nonBreaking);
// The first entry of tables A, C and D (in that order) whose class has bit 24
// set or is kSubstituteInCodePage and whose value equals `value`; its code is
// the character the import writes for the value.
const ControlCharEntry* FindControlCharByValue(std::uint16_t value);
// How many of the units, from the first, no entry is found for by value:
// the import writes them as they are.
std::size_t PlainValueUnits(const char16_t* units, std::size_t count);

// The host's own character codes: soft return (7), column and frame break
// (11, 12), indent here (30) and discretionary hyphen (31). The host keeps
// every other character as the Unicode character it is, so the import
// writes a host code only for these (and for the non-breaking space and
// hyphen of table C); any other character as the container holds it.
bool IsHostOwnCode(std::uint16_t code);

// 128 to 159, and the five special text codes of the flag's list.
bool IsSpecialCharCode(std::uint16_t code, bool nonBreaking);
// Whether a unit is neither a special character code nor in the control
// table, so that it goes to the container as the text it is: true for most
// of any text.
bool IsPlainTextUnit(char16_t unit, bool nonBreaking);
// How many units from the first are plain text in a row (IsPlainTextUnit
// of each), at most `count`.
std::size_t PlainTextLength(const char16_t* units, std::size_t count, bool nonBreaking);

// ---- style bits and placement -------------------------------------------------

enum StyleGroup : std::int32_t { kGroupOnOff = 0, kGroupShift = 1, kGroupUnderline = 2, kGroupCaps = 3 };

struct StyleBitEntry {
  std::uint16_t bit;
  std::int32_t group;
  const char16_t* name;
  const char16_t* clearValue;
  const char16_t* setValue;
};
std::span<const StyleBitEntry> StyleBitTable();
// The mask of all the table's bits.
std::uint16_t AllStyleBits();

// How "shift" is written: a number, "top" or "bottom".
enum ShiftForm : std::int32_t { kShiftNumber = 1, kShiftTop = 2, kShiftBottom = 4 };

struct PlacementRow {
  std::int32_t row;
  std::int32_t placement;
  std::int32_t sizeClass;
  std::int32_t shiftForm;
  std::uint16_t styleBits;
};
std::span<const PlacementRow> PlacementTable();

// The row of a style word's placement bits (masked with 0x160): 0x020 1,
// 0x040 2, 0x100 3, 0x120 4, 0x140 5, anything else 0.
std::int32_t PlacementRowOfStyle(std::uint16_t style);
// The row of a placement and a shift form: form 2 with placement 0, 1, 3
// gives 4, 1, 3; form 4 gives 5, 2, 5; any other pair row 0.
std::int32_t PlacementRowOf(std::int32_t placement, std::int32_t shiftForm);
// A row's style bits (row 0 for a row outside the table).
const PlacementRow& PlacementRowAt(std::int32_t row);
std::uint16_t StyleBitsOfPlacementRow(std::int32_t row);

// ---- Windows to Mac Roman ---------------------------------------------------

// The Mac Roman byte of a Windows-1252 byte (a permutation of 128..255);
// bytes below 128 stay.
std::uint8_t WindowsToMacByte(std::uint8_t byte);

inline std::uint16_t HostCodeOf(std::uint16_t unit) { return unit; }
inline std::int16_t HostCodeOfSigned(std::int16_t unit) { return unit; }
