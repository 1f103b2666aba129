// The engine's character and style tables, one table of cases per lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Filter/SpecialChars.h"

namespace {

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : u"<none>"; }

TEST(SpecialChars, SpecialCharactersByCodeAndByText) {
  struct Case {
    std::uint16_t code;
    std::int32_t kind;
    const char16_t* name;
    const char16_t* value;
  };
  const Case found[] = {
      {0x0B, 0, u"column_break", nullptr},    {0x0C, 0, u"frame_break", nullptr},
      {0x09, 0, u"tabulator", nullptr},  // the first of the two tabulator rows
      {0x1E, 0, u"tabulator", u"TempIndent"}, {0x02, 6, u"page_number", u"Curr"},
      {0x03, 7, u"page_number", u"Next"},     {0x01, 5, u"page_number", u"Last"},
  };
  for (const Case& c : found) {
    const SpecialCharEntry* const entry = FindSpecialCharEntry(c.code);
    ASSERT_NE(entry, nullptr) << c.code;
    EXPECT_EQ(entry->kind, c.kind) << c.code;
    EXPECT_EQ(Text(entry->name), Text(c.name)) << c.code;
    EXPECT_EQ(Text(entry->value), Text(c.value)) << c.code;
    // The reverse match must return the very row found by code; the two tabulator rows differ only
    // in value, so a null value must give 0x09 and "TempIndent" must give 0x1E.
    EXPECT_EQ(MatchSpecialCharText(c.name, c.value), entry) << c.code;
  }
  // Codes outside the table, including 0x0D and values above the byte range, give nullptr rather
  // than a default row.
  for (const std::uint16_t code : {0x00, 0x0D, 0x1C, 0x20, 0x2000}) EXPECT_EQ(FindSpecialCharEntry(code), nullptr);
  // A value is present exactly when one is given.
  EXPECT_EQ(MatchSpecialCharText(u"tabulator", u"Other"), nullptr);
  // Every page_number row carries a value (Curr, Next or Last), so a null value matches none of
  // them.
  EXPECT_EQ(MatchSpecialCharText(u"page_number", nullptr), nullptr);
  EXPECT_EQ(MatchSpecialCharText(u"column_break", u"x"), nullptr);
  EXPECT_EQ(MatchSpecialCharText(u"unknown", nullptr), nullptr);
  // A null name is answered with nullptr, not matched against any row.
  EXPECT_EQ(MatchSpecialCharText(nullptr, nullptr), nullptr);
}

TEST(SpecialChars, ControlCharactersByCodeAndFlag) {
  struct Case {
    std::uint16_t code;
    bool nonBreaking;
    std::uint32_t classWord;  // 0: no entry
    std::uint16_t value;
  };
  const Case cases[] = {
      {0, false, 0x20000000, 0},
      {5, false, 0x40000000, 0},
      {7, false, 0x08000000, 0x000A},
      {9, false, 0x08000000, 9},
      // Column and frame breaks go as special characters of their own.
      {11, false, 0x04000000, 0},
      {12, false, 0x04000000, 0},
      {13, false, 0x10000000, 0},
      {15, false, 0x01000000, 0x2001},
      {16, false, 0x01000000, 0x2008},
      {17, false, 0x02000000, 0},
      {28, false, 0x04000000, 0},
      {29, false, 0x02000000, 0x001D},
      {30, false, 0x04000000, 0},
      {31, false, 0x01000000, 0x00AD},
      // With the non-breaking flag only 0x0F (table B), 0x20 and 0x2D have entries.
      {15, true, 0x01000001, 0x2001},
      {9, true, 0, 0},
      {31, true, 0, 0},
      {0x20, true, 0x01000001, 0x00A0},
      {0x2D, true, 0x01000001, 0x2011},
      {0x20, false, 0, 0},
      {0x2D, false, 0, 0},
      {0x41, false, 0, 0},
      {0x41, true, 0, 0},
  };
  // A case whose classWord is 0 expects no entry and skips the field checks.
  for (const Case& c : cases) {
    const ControlCharEntry* const entry = FindControlCharEntry(c.code, c.nonBreaking);
    if (c.classWord == 0) {
      EXPECT_EQ(entry, nullptr) << c.code << " " << c.nonBreaking;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.code << " " << c.nonBreaking;
    EXPECT_EQ(entry->classWord, c.classWord) << c.code;
    // The row found always carries the code it was looked up by, under either flag.
    EXPECT_EQ(entry->code, c.code);
    EXPECT_EQ(entry->value, c.value) << c.code;
  }
  // The sizes pin the tables, so a row added to or dropped from A, C or D fails here before it can
  // shift the reverse lookups.
  EXPECT_EQ(ControlTableA().size(), 32u);
  EXPECT_EQ(ControlTableC().size(), 2u);
  EXPECT_EQ(ControlTableD().size(), 12u);
}

TEST(SpecialChars, ReverseLookupsGiveTheCharacterTheImportWrites) {
  struct Case {
    std::uint16_t value;
    std::int32_t code;  // -1: none
  };
  const Case cases[] = {
      {0x000A, 7},    {0x0009, 9},    {0x00A0, 0x20}, {0x2011, 0x2D}, {0x2003, 0xA0},
      {0x2000, 0x0F}, {0x2001, 15},  // table A's code 15; table B is not searched
      {0x2008, 16},   {0x00AD, 31},   {0x2004, 0x10}, {0x2007, 0x0F}, {0x2010, 0x2D},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x2015, 0x96}, {0x001D, -1},  // class 0x02000000 is not a substitution
      {0x0041, -1},   {0x0000, -1},
  };
  for (const Case& c : cases) {
    const ControlCharEntry* const entry = FindControlCharByValue(c.value);
    // -1 stands for no entry, so one column covers both the found and the missing cases.
    EXPECT_EQ(entry ? entry->code : -1, c.code) << std::hex << c.value;
  }
  // Every value gives the first substituting entry of tables A, C and D.
  for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
    // Rebuilds the expected answer by brute force: scanning A, then C, then D, the first row whose
    // class has the kSubstitute bit or equals kSubstituteInCodePage and whose value matches. Row
    // 29 has class 0x02000000 and value 0x001D, and the cases above expect 0x001D to find nothing.
    const ControlCharEntry* first = nullptr;
    for (const auto table : {ControlTableA(), ControlTableC(), ControlTableD()}) {
      for (const ControlCharEntry& entry : table) {
        if (!first && ((entry.classWord & kSubstitute) != 0 || entry.classWord == kSubstituteInCodePage) &&
            entry.value == value) {
          first = &entry;
        }
      }
    }
    // Compared as pointers, so the lookup must return that same table row, which makes the order
    // of tables A, C, D part of the contract.
    ASSERT_EQ(FindControlCharByValue(static_cast<std::uint16_t>(value)), first) << std::hex << value;
    // The stretch the import writes as it is ends exactly at such a value,
    // wherever it stands among plain letters.
    char16_t units[11];
    // Places the value at each of the eleven slots in turn; PlainValueUnits must return the count
    // of units before it when it substitutes (value 0x000A at slot 4 gives 4) and all 11
    // otherwise.
    for (std::size_t at = 0; at < std::size(units); ++at) {
      // Refilled each round so exactly one unit differs from the letters.
      std::fill(std::begin(units), std::end(units), u'a');
      units[at] = static_cast<char16_t>(value);
      ASSERT_EQ(PlainValueUnits(units, std::size(units)), first ? at : std::size(units))
          << std::hex << value << " at " << at;
    }
    // Letters outside ASCII that stand for themselves do not end the
    // stretch, whether they stand before the value or after it.
    if (!first && value >= 0x300) continue;
    // Only values that substitute, or lie below 0x300, reach this check. U+0101 fills slots 1, 4,
    // 7 and so on, and the value may overwrite one of them.
    char16_t mixed[21];
    for (std::size_t at = 0; at < std::size(mixed); ++at) {
      for (std::size_t k = 0; k < std::size(mixed); ++k) mixed[k] = k % 3 == 1 ? u'\u0101' : u'a';
      mixed[at] = static_cast<char16_t>(value);
      ASSERT_EQ(PlainValueUnits(mixed, std::size(mixed)), first ? at : std::size(mixed))
          << std::hex << value << " at " << at << " among other letters";
    }
  }
  // A length of zero gives zero, whatever the buffer holds.
  EXPECT_EQ(PlainValueUnits(u"ab", 0), 0u);
}

TEST(SpecialChars, SpecialTextCodes) {
  for (const bool flag : {false, true}) {
    for (int code = 0; code < 0x10000; ++code) {
      // The expected set is the same for both flag values, so the non-breaking flag must not
      // change which codes count as special text.
      const bool expected = (code >= 128 && code <= 159) || code == 0x000A || code == 0x001F || code == 0x2000 ||
                            code == 0x2001 || code == 0x2011;
      ASSERT_EQ(IsSpecialCharCode(static_cast<std::uint16_t>(code), flag), expected) << code << " " << flag;
    }
  }
}

// Plain text is what neither table takes; a stretch of it ends at the first
// unit that is not.
TEST(SpecialChars, PlainTextIsWhatNeitherTableTakes) {
  for (const bool flag : {false, true}) {
    for (int code = 0; code < 0x10000; ++code) {
      // A unit is plain only when neither the special-text test nor the control table under the
      // same flag takes it.
      const bool plain = !IsSpecialCharCode(static_cast<std::uint16_t>(code), flag) &&
                         FindControlCharEntry(static_cast<std::uint16_t>(code), flag) == nullptr;
      const char16_t text[] = {u'a', static_cast<char16_t>(code), u'b'};
      ASSERT_EQ(IsPlainTextUnit(text[1], flag), plain) << code << " " << flag;
      // In "a", code, "b" the stretch is all three units when the code is plain; otherwise it
      // stops after the leading "a", at 1.
      ASSERT_EQ(PlainTextLength(text, 3, flag), plain ? 3u : 1u) << code << " " << flag;
      // Among longer plain text, in each place of a group of four units.
      std::u16string longer = u"abcdefghijk";
      // The code lands at slot 4 to 7 by its value mod 4: code 13 goes to slot 5, and since it has
      // a control entry without the flag the expected length is 5.
      const std::size_t at = 4 + static_cast<std::size_t>(code) % 4;
      longer[at] = static_cast<char16_t>(code);
      ASSERT_EQ(PlainTextLength(longer.data(), longer.size(), flag), plain ? longer.size() : at) << code << " " << flag;
    }
  }
  const char16_t text[] = {u'a', u'\r'};
  // The length bounds the scan: the '\r' at index 1 is never read, so the result is 1, and a
  // length of 0 gives 0.
  EXPECT_EQ(PlainTextLength(text, 1, false), 1u);
  EXPECT_EQ(PlainTextLength(text, 0, false), 0u);
}

TEST(SpecialChars, StyleBitsAndPlacement) {
  const auto rows = StyleBitTable();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(AllStyleBits(), 0x1F7F);
  const std::u16string expected[12][3] = {
      {u"bold", u"off", u"on"},     {u"italic", u"off", u"on"},    {u"underline", u"", u"single"},
      {u"outline", u"off", u"on"},  {u"shadow", u"off", u"on"},    {u"shift", u"", u"top"},
      {u"shift", u"", u"bottom"},   {u"shift", u"", u"top"},       {u"strike", u"off", u"on"},
      {u"caps", u"", u"uppercase"}, {u"caps", u"", u"small_caps"}, {u"underline", u"", u"by_word"}};
  // The group joins rows that are alternatives of one attribute: the three shift rows share group
  // 1, the two underline rows group 2, and the two caps rows group 3.
  const std::int32_t groups[12] = {0, 0, 2, 0, 0, 1, 1, 1, 0, 3, 3, 2};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i][0]) << i;
    EXPECT_EQ(rows[i].clearValue, expected[i][1]) << i;
    EXPECT_EQ(rows[i].setValue, expected[i][2]) << i;
    EXPECT_EQ(rows[i].group, groups[i]) << i;
  }

  const std::pair<std::uint16_t, std::int32_t> styles[] = {
      {0x000, 0}, {0x020, 1}, {0x040, 2}, {0x100, 3},  {0x120, 4},  {0x140, 5},
      {0x060, 0}, {0x160, 0}, {0x021, 1}, {0xFFFF, 0}, {0x1E9F, 0},
  };
  // The bits 0x020, 0x040 and 0x100 select rows 1 to 5; a mix that matches no row (0x060, 0x160,
  // all bits) gives row 0, and bit 0x001 is ignored, so 0x021 still gives row 1.
  for (const auto& [style, row] : styles) EXPECT_EQ(PlacementRowOfStyle(style), row) << std::hex << style;

  struct Pair {
    std::int32_t placement;
    std::int32_t form;
    std::int32_t row;
  };
  // Without a placement of its own, "top" is superscript and "bottom"
  // subscript (rows 1 and 2), not those with superior.
  const Pair pairs[] = {{0, 2, 1}, {1, 2, 1}, {3, 2, 3}, {0, 4, 2}, {1, 4, 2}, {3, 4, 5},  // not row 3
                        {2, 2, 0}, {0, 1, 0}, {1, 1, 0}, {0, 3, 0}};
  // For example, placement 3 with form 4 gives row 5, and forms 1 and 3, or placement 2, give row
  // 0 whatever the other argument is.
  for (const Pair& p : pairs) EXPECT_EQ(PlacementRowOf(p.placement, p.form), p.row) << p.placement << "," << p.form;
  const std::uint16_t bits[] = {0x000, 0x020, 0x040, 0x100, 0x120, 0x140};
  // These bits are exactly the style words that PlacementRowOfStyle maps to rows 0 to 5, so the
  // two functions invert each other on that range; row 6 gives 0.
  for (std::int32_t row = 0; row < 6; ++row) EXPECT_EQ(StyleBitsOfPlacementRow(row), bits[row]);
  EXPECT_EQ(StyleBitsOfPlacementRow(6), 0);
  EXPECT_EQ(PlacementTable()[3].shiftForm, kShiftTop);
  EXPECT_EQ(PlacementTable()[5].shiftForm, kShiftBottom);
  // 0xFFFF and -1 come back unchanged rather than being masked or rejected.
  EXPECT_EQ(HostCodeOf(0xFFFF), 0xFFFF);
  EXPECT_EQ(HostCodeOfSigned(-1), -1);
}

TEST(SpecialChars, WindowsToMacBytesArePermuted) {
  std::set<std::uint8_t> images;
  for (int byte = 128; byte < 256; ++byte) images.insert(WindowsToMacByte(static_cast<std::uint8_t>(byte)));
  // 128 distinct images, none below 128, can only be every value from 128 to 255 once, so the
  // upper half is permuted.
  EXPECT_EQ(images.size(), 128u);
  EXPECT_EQ(*images.begin(), 128);
  for (int byte = 0; byte < 128; ++byte) EXPECT_EQ(WindowsToMacByte(static_cast<std::uint8_t>(byte)), byte);
  const std::pair<std::uint8_t, std::uint8_t> samples[] = {
      {0xE9, 0x8E}, {0x80, 0xDB}, {0xC4, 0x80}, {0x81, 0xB0}, {0x8A, 0xFF}, {0x8D, 0xB2}, {0x8E, 0xB3}, {0x8F, 0xB7},
      {0x90, 0xB8}, {0x9A, 0xB9}, {0x9D, 0xBA}, {0x9E, 0xBD}, {0xA4, 0xAD}, {0xA6, 0xF5}, {0xAD, 0xC3}, {0xB2, 0xC5},
      {0xB3, 0xC6}, {0xB9, 0xD7}, {0xBC, 0xDA}, {0xBD, 0xDE}, {0xBE, 0xDF}, {0xD0, 0xF0}, {0xD7, 0xF9}, {0xDD, 0xFA},
      {0xDE, 0xFB}, {0xF0, 0xB6}, {0xFD, 0xFD}, {0xFE, 0xFE}, {0xFC, 0x9F}, {0xDF, 0xA7}, {0x99, 0xAA},
  };
  for (const auto& [windows, mac] : samples) EXPECT_EQ(WindowsToMacByte(windows), mac) << std::hex << int{windows};
}

}  // namespace
