#include "Filter/SpecialChars.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr SpecialCharEntry kSpecialChars[] = {
    {0x0B, 0, u"column_break", nullptr},    {0x0C, 0, u"frame_break", nullptr}, {0x09, 0, u"tabulator", nullptr},
    {0x1E, 0, u"tabulator", u"TempIndent"}, {0x02, 6, u"page_number", u"Curr"}, {0x03, 7, u"page_number", u"Next"},
    {0x01, 5, u"page_number", u"Last"},
};

constexpr std::array<ControlCharEntry, 32> kTableA = {{
    {kDrop2, 0, 0},
    {kDrop2, 1, 0},
    {kDrop2, 2, 0},
    {kDrop2, 3, 0},
    {kDrop2, 4, 0},
    {kDrop3, 5, 0},
    {kDrop3, 6, 0},
    {kSubstituteInCodePage, 7, 0x000A},
    {kDrop3, 8, 0},
    {kSubstituteInCodePage, 9, 0x0009},
    {kDrop3, 10, 0},
    {kSpecialByte, 11, 0},
    {kSpecialByte, 12, 0},
    {kDrop1, 13, 0},
    {kDrop3, 14, 0},
    {kSubstitute, 15, 0x2001},
    {kSubstitute, 16, 0x2008},
    {kMarkerUnit, 17, 0},
    {kMarkerUnit, 18, 0},
    {kMarkerUnit, 19, 0},
    {kMarkerUnit, 20, 0},
    {kDrop3, 21, 0},
    {kDrop3, 22, 0},
    {kDrop3, 23, 0},
    {kDrop3, 24, 0},
    {kDrop3, 25, 0},
    {kDrop3, 26, 0},
    {kDrop3, 27, 0},
    {kSpecialByte, 28, 0},
    {kMarkerUnit, 29, 0x001D},
    {kSpecialByte, 30, 0},
    {kSubstitute, 31, 0x00AD},
}};

constexpr ControlCharEntry kTableB = {kSubstituteNonBreaking, 0x0F, 0x2001};

constexpr ControlCharEntry kTableC[] = {
    {kSubstituteNonBreaking, 0x20, 0x00A0},
    {kSubstituteNonBreaking, 0x2D, 0x2011},
};

constexpr ControlCharEntry kTableD[] = {
    {kSubstituteOnImport, 0x0F, 0x2000}, {kSubstituteOnImport, 0xA0, 0x2003}, {kSubstituteOnImport, 0x10, 0x2004},
    {kSubstituteOnImport, 0x10, 0x2005}, {kSubstituteOnImport, 0x10, 0x2006}, {kSubstituteOnImport, 0x0F, 0x2007},
    {kSubstituteOnImport, 0x10, 0x2009}, {kSubstituteOnImport, 0x10, 0x200A}, {kSubstituteOnImport, 0x2D, 0x2010},
    {kSubstituteOnImport, 0x96, 0x2013}, {kSubstituteOnImport, 0x97, 0x2014}, {kSubstituteOnImport, 0x96, 0x2015},
};

// The five special text codes, one list for each value of the non-breaking
// flag (both hold the same codes).
constexpr std::uint16_t kSpecialTextCodes[2][5] = {
    {0x000A, 0x001F, 0x2000, 0x2001, 0x2011},
    {0x000A, 0x001F, 0x2000, 0x2001, 0x2011},
};

constexpr StyleBitEntry kStyleBits[] = {
    {0x0001, kGroupOnOff, u"bold", u"off", u"on"},           {0x0002, kGroupOnOff, u"italic", u"off", u"on"},
    {0x0004, kGroupUnderline, u"underline", u"", u"single"}, {0x0008, kGroupOnOff, u"outline", u"off", u"on"},
    {0x0010, kGroupOnOff, u"shadow", u"off", u"on"},         {0x0020, kGroupShift, u"shift", u"", u"top"},
    {0x0040, kGroupShift, u"shift", u"", u"bottom"},         {0x0100, kGroupShift, u"shift", u"", u"top"},
    {0x0200, kGroupOnOff, u"strike", u"off", u"on"},         {0x0400, kGroupCaps, u"caps", u"", u"uppercase"},
    {0x0800, kGroupCaps, u"caps", u"", u"small_caps"},       {0x1000, kGroupUnderline, u"underline", u"", u"by_word"},
};

constexpr PlacementRow kPlacement[] = {
    {0, 0, 1, kShiftNumber, 0x000}, {1, 1, 2, kShiftTop, 0x020}, {2, 1, 2, kShiftBottom, 0x040},
    {3, 3, 2, kShiftTop, 0x100},    {4, 0, 2, kShiftTop, 0x120}, {5, 0, 2, kShiftBottom, 0x140},
};

// Bytes 128..255 of Windows-1252 as Mac Roman: the characters both have go to
// their Mac Roman codes, the rest fill the codes left over.
constexpr std::array<std::uint8_t, 128> kWindowsToMac = {
    0xDB, 0xB0, 0xE2, 0xC4, 0xE3, 0xC9, 0xA0, 0xE0, 0xF6, 0xE4, 0xFF, 0xDC, 0xCE, 0xB2, 0xB3, 0xB7,  //
    0xB8, 0xD4, 0xD5, 0xD2, 0xD3, 0xA5, 0xD0, 0xD1, 0xF7, 0xAA, 0xB9, 0xDD, 0xCF, 0xBA, 0xBD, 0xD9,  //
    0xCA, 0xC1, 0xA2, 0xA3, 0xAD, 0xB4, 0xF5, 0xA4, 0xAC, 0xA9, 0xBB, 0xC7, 0xC2, 0xC3, 0xA8, 0xF8,  //
    0xA1, 0xB1, 0xC5, 0xC6, 0xAB, 0xB5, 0xA6, 0xE1, 0xFC, 0xD7, 0xBC, 0xC8, 0xDA, 0xDE, 0xDF, 0xC0,  //
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,  //
    0xF0, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0xF9, 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0xFA, 0xFB, 0xA7,  //
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,  //
    0xB6, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0xD6, 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0xFD, 0xFE, 0xD8,  //
};

constexpr bool IsPermutation(const std::array<std::uint8_t, 128>& table) {
  std::array<bool, 128> seen{};
  for (const std::uint8_t byte : table) {
    if (byte < 128 || seen[byte - 128]) return false;
    seen[byte - 128] = true;
  }
  return true;
}
static_assert(IsPermutation(kWindowsToMac), "every Mac Roman byte has exactly one Windows byte");

constexpr bool RowsMatchTheirCodes() {
  for (std::size_t i = 0; i < kTableA.size(); ++i) {
    if (kTableA[i].code != i) return false;
  }
  return true;
}
static_assert(RowsMatchTheirCodes(), "table A is indexed by the code");

// The entry the import writes for a value: the first of tables A, C and D
// (in that order) that substitutes it.
constexpr const ControlCharEntry* SearchByValue(std::uint16_t value) {
  const auto usable = [value](const ControlCharEntry& entry) {
    return ((entry.classWord & kSubstitute) != 0 || entry.classWord == kSubstituteInCodePage) && entry.value == value;
  };
  for (const ControlCharEntry& entry : kTableA) {
    if (usable(entry)) return &entry;
  }
  for (const ControlCharEntry& entry : kTableC) {
    if (usable(entry)) return &entry;
  }
  for (const ControlCharEntry& entry : kTableD) {
    if (usable(entry)) return &entry;
  }
  return nullptr;
}

// The search's answers for the ranges where values lie: below 32, the
// general punctuation block and Latin-1's upper half.
template <std::size_t N>
constexpr std::array<const ControlCharEntry*, N> ByValue(std::uint16_t first) {
  std::array<const ControlCharEntry*, N> found{};
  for (std::size_t i = 0; i < N; ++i) found[i] = SearchByValue(static_cast<std::uint16_t>(first + i));
  return found;
}
constexpr std::uint16_t kByValueGeneralFirst = 0x2000;
constexpr std::uint16_t kByValueLatinFirst = 0x80;
constexpr auto kByValueLow = ByValue<32>(0);
constexpr auto kByValueGeneral = ByValue<32>(kByValueGeneralFirst);
constexpr auto kByValueLatin = ByValue<128>(kByValueLatinFirst);

// Every value an entry substitutes lies in one of those ranges.
constexpr bool InRanges(std::uint16_t value) {
  return value < 32 || (value >= kByValueGeneralFirst && value < kByValueGeneralFirst + 32) ||
         (value >= kByValueLatinFirst && value < kByValueLatinFirst + 128);
}
constexpr bool ValuesInRanges() {
  for (const ControlCharEntry& entry : kTableA) {
    if (!InRanges(entry.value)) return false;
  }
  for (const ControlCharEntry& entry : kTableC) {
    if (!InRanges(entry.value)) return false;
  }
  for (const ControlCharEntry& entry : kTableD) {
    if (!InRanges(entry.value)) return false;
  }
  return true;
}
static_assert(ValuesInRanges(), "the by-value tables cover every substituted value");

bool SameText(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

bool FlagMatches(const ControlCharEntry& entry, bool nonBreaking) {
  return ((entry.classWord & 1) != 0) == nonBreaking;
}

}  // namespace

std::span<const SpecialCharEntry> SpecialCharTable() { return kSpecialChars; }

const SpecialCharEntry* FindSpecialCharEntry(std::uint16_t code) {
  const auto found = std::find_if(std::begin(kSpecialChars), std::end(kSpecialChars),
                                  [code](const SpecialCharEntry& row) { return row.code == code; });
  return found == std::end(kSpecialChars) ? nullptr : &*found;
}

const SpecialCharEntry* MatchSpecialCharText(const char16_t* name, const char16_t* value) {
  if (!name) return nullptr;
  for (const SpecialCharEntry& row : kSpecialChars) {
    if (!SameText(row.name, name) || (row.value != nullptr) != (value != nullptr)) continue;
    if (!value || SameText(row.value, value)) return &row;
  }
  return nullptr;
}

std::span<const ControlCharEntry> ControlTableA() { return kTableA; }
const ControlCharEntry& ControlTableB() { return kTableB; }
std::span<const ControlCharEntry> ControlTableC() { return kTableC; }
std::span<const ControlCharEntry> ControlTableD() { return kTableD; }

const ControlCharEntry* FindControlCharEntry(std::uint16_t code, bool nonBreaking) {
  if (code > 31) {
    for (const ControlCharEntry& entry : kTableC) {
      if (entry.code == code) return FlagMatches(entry, nonBreaking) ? &entry : nullptr;
    }
    return nullptr;
  }
  if (kTableB.code == code && FlagMatches(kTableB, nonBreaking)) return &kTableB;
  const ControlCharEntry& entry = kTableA[code];
  return FlagMatches(entry, nonBreaking) ? &entry : nullptr;
}

const ControlCharEntry* FindControlCharByValue(std::uint16_t value) {
  // The import asks for every unit it writes: one look at a small table
  // for the few ranges that hold values at all.
  const std::size_t at = value;
  if (at < kByValueLow.size()) return kByValueLow[at];
  if (at >= kByValueGeneralFirst && at - kByValueGeneralFirst < kByValueGeneral.size())
    return kByValueGeneral[at - kByValueGeneralFirst];
  if (at >= kByValueLatinFirst && at - kByValueLatinFirst < kByValueLatin.size())
    return kByValueLatin[at - kByValueLatinFirst];
  return nullptr;
}

std::size_t PlainValueUnits(const char16_t* units, std::size_t count) {
  std::size_t plain = 0;
  // Printable ASCII (0x20 to 0x7F), which no entry substitutes and most text
  // is made of, four units at a time: a unit's bits from 0x80 up are clear,
  // and adding 0x60 sets its bit 0x80 exactly when it is 0x20 or more.
  constexpr std::uint64_t kHighBits = 0xFF80FF80FF80FF80;
  constexpr std::uint64_t kLift = 0x0060006000600060;
  constexpr std::uint64_t kLiftedBit = 0x0080008000800080;
  static_assert(kByValueLow.size() == 0x20 && kByValueLatinFirst == 0x80 && kByValueGeneralFirst > 0x80);
#if defined(__SSE2__)
  // Eight units at a time where the processor compares them at once: a
  // unit lies in 0x20 to 0x7F exactly when it less 0x20, its top bit
  // flipped, is below 0x8060 as a signed number.
  const __m128i lowest = _mm_set1_epi16(0x20);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i limit = _mm_set1_epi16(static_cast<short>(0x8060));
#endif
  // A unit outside printable ASCII is looked up alone; the blocks go on
  // after it, so that one accented letter does not leave the rest of the
  // text to the look-up.
  for (;;) {
#if defined(__SSE2__)
    while (count - plain >= 8) {
      const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + plain));
      const __m128i inside = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(eight, lowest), flip), limit);
      const auto outside = static_cast<unsigned>(~_mm_movemask_epi8(inside)) & 0xFFFFu;
      if (outside != 0) {
        // Two mask bits a unit: the units before the first outside one.
        plain += static_cast<std::size_t>(std::countr_zero(outside)) / 2;
        break;
      }
      plain += 8;
    }
#endif
    while (count - plain >= 4) {
      std::uint64_t four = 0;
      std::memcpy(&four, units + plain, sizeof four);
      if ((four & kHighBits) != 0 || ((four + kLift) & kLiftedBit) != kLiftedBit) break;
      plain += 4;
    }
    if (plain == count) return plain;
    const auto unit = static_cast<std::uint16_t>(units[plain]);
    if (InRanges(unit) && FindControlCharByValue(units[plain])) return plain;
    ++plain;
  }
}

bool IsSpecialCharCode(std::uint16_t code, bool nonBreaking) {
  if (code >= 128 && code <= 159) return true;
  const auto& list = kSpecialTextCodes[nonBreaking ? 1 : 0];
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

namespace {

using PlainTable = std::array<bool, 128>;

// Worked out once from the tables for the units below 128.
const PlainTable& PlainBelow128(bool nonBreaking) {
  static const auto kPlain = [] {
    std::array<PlainTable, 2> plain{};
    for (std::size_t breaking = 0; breaking < 2; ++breaking) {
      for (std::uint16_t code = 0; code < 128; ++code) {
        plain[breaking][code] = !IsSpecialCharCode(code, breaking != 0) && !FindControlCharEntry(code, breaking != 0);
      }
    }
    return plain;
  }();
  return kPlain[nonBreaking ? 1 : 0];
}

bool IsPlainAbove128(char16_t unit, bool nonBreaking) {
  return !IsSpecialCharCode(unit, nonBreaking) && !FindControlCharEntry(unit, nonBreaking);
}

}  // namespace

bool IsPlainTextUnit(char16_t unit, bool nonBreaking) {
  return unit < 128 ? PlainBelow128(nonBreaking)[unit] : IsPlainAbove128(unit, nonBreaking);
}

std::size_t PlainTextLength(const char16_t* units, std::size_t count, bool nonBreaking) {
  const PlainTable& plain = PlainBelow128(nonBreaking);
  std::size_t length = 0;
  // Printable ASCII (0x20 to 0x7F), which most text is made of, four units
  // at a time where the tables leave all of it plain (not so for the
  // non-breaking variants): a unit's bits from 0x80 up are clear, and
  // adding 0x60 sets its bit 0x80 exactly when it is 0x20 or more.
  static const std::array<bool, 2> kPrintablePlain = [] {
    std::array<bool, 2> all{};
    for (std::size_t mode = 0; mode < 2; ++mode) {
      const PlainTable& table = PlainBelow128(mode != 0);
      all[mode] = std::all_of(table.begin() + 0x20, table.end(), [](bool unit) { return unit; });
    }
    return all;
  }();
  if (kPrintablePlain[nonBreaking ? 1 : 0]) {
    constexpr std::uint64_t kHighBits = 0xFF80FF80FF80FF80;
    constexpr std::uint64_t kLift = 0x0060006000600060;
    constexpr std::uint64_t kLiftedBit = 0x0080008000800080;
    while (count - length >= 4) {
      std::uint64_t four = 0;
      std::memcpy(&four, units + length, sizeof four);
      if ((four & kHighBits) != 0 || ((four + kLift) & kLiftedBit) != kLiftedBit) break;
      length += 4;
    }
  }
  while (length < count) {
    const char16_t unit = units[length];
    if (unit < 128 ? !plain[unit] : !IsPlainAbove128(unit, nonBreaking)) break;
    ++length;
  }
  return length;
}

std::span<const StyleBitEntry> StyleBitTable() { return kStyleBits; }

std::uint16_t AllStyleBits() {
  std::uint16_t mask = 0;
  for (const StyleBitEntry& row : kStyleBits) mask = static_cast<std::uint16_t>(mask | row.bit);
  return mask;
}

std::span<const PlacementRow> PlacementTable() { return kPlacement; }

std::int32_t PlacementRowOfStyle(std::uint16_t style) {
  switch (style & 0x160) {
    case 0x020:
      return 1;
    case 0x040:
      return 2;
    case 0x100:
      return 3;
    case 0x120:
      return 4;
    case 0x140:
      return 5;
    default:
      return 0;
  }
}

bool IsHostOwnCode(std::uint16_t code) { return code == 7 || code == 11 || code == 12 || code == 30 || code == 31; }

std::int32_t PlacementRowOf(std::int32_t placement, std::int32_t shiftForm) {
  // Text without a placement of its own becomes superscript or subscript,
  // never superior as well: a run gains no bit its source did not have.
  if (shiftForm == kShiftTop) {
    if (placement == 0) return 1;
    if (placement == 1) return 1;
    if (placement == 3) return 3;
  } else if (shiftForm == kShiftBottom) {
    if (placement == 0) return 2;
    if (placement == 1) return 2;
    if (placement == 3) return 5;
  }
  return 0;
}

const PlacementRow& PlacementRowAt(std::int32_t row) {
  return row >= 0 && row < static_cast<std::int32_t>(std::size(kPlacement)) ? kPlacement[row] : kPlacement[0];
}

std::uint16_t StyleBitsOfPlacementRow(std::int32_t row) { return PlacementRowAt(row).styleBits; }

std::uint8_t WindowsToMacByte(std::uint8_t byte) { return byte < 128 ? byte : kWindowsToMac[byte - 128]; }
