// Style sheets, fonts by name and the colour table as a plug-in reaches them,
// and the naming rule of RGB colours.
#include <gtest/gtest.h>

#include "core/Host.h"
#include "model/ColourNames.h"
#include "model/HostState.h"
#include "sandbox.h"
#include "table_entry.h"
#include "xtapi/colours.h"
#include "xtapi/fonts.h"
#include "xtapi/styles.h"
#include "xtapi/text.h"

namespace {

using xtapi::XTStatus;

class StylesAndColours : public testing::Test {
 protected:
  // The members are built in declaration order, so sandbox is ready before host takes its root;
  // sandbox must stay declared above host.
  StylesAndColours() : host({sandbox.Root() / "app", {}}) {
    // OpenSample throws with the open error if the sample cannot be opened, so the fixture fails
    // in construction and open is never left null.
    open = &host_tests::OpenSample(host, sandbox, "two-layouts.qxp");
  }
  // Each call builds a new table from the selector list 1 to the entry's index, as a plug-in
  // would, and returns the typed function taken from it.
  template <typename E>
  typename E::Fn Entry() {
    return host_tests::TableEntryOf<E>(host);
  }
  // Entries that take a name get a string handle from the host's object store, not the text
  // itself.
  std::uint32_t String(const std::u16string& text) { return host.State().objects.NewString(text); }
  // EXPECT rather than ASSERT because ASSERT cannot return from a function with a value; if the
  // call fails, table stays 0 and the later entries fail.
  std::uint32_t Table() {
    std::uint32_t table = 0;
    EXPECT_EQ(Entry<xtapi::xcmj::GetColorTable>()(open->ref, &table), 0);
    return table;
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
  xthost::model::OpenProject* open = nullptr;
};

// The sample has three style sheets; style sheets are listed by zero-based index but read and
// applied by id.
TEST_F(StylesAndColours, StyleSheetsAreListedAndApplied) {
  std::int32_t count = 0;
  ASSERT_EQ(Entry<xtapi::xsij::GetStyleSheetCount>()(&count), 0);
  ASSERT_EQ(count, 3);
  std::int16_t id = 0;
  std::uint16_t kind = 0;
  ASSERT_EQ(Entry<xtapi::xsij::GetStyleSheetAt>()(2, &id, &kind), 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(kind, xtapi::kCharacterStyleSheet);
  // With a count of 3 the indices run from 0 to 2, so index 3 is out of range.
  EXPECT_EQ(Entry<xtapi::xsij::GetStyleSheetAt>()(3, &id, &kind), xtapi::kParamError);
  xtapi::XTStyleSheetRec record{};
  // Here 2 is an id: index 2 gave the character sheet with id 3, while id 2 is the paragraph sheet
  // Heading.
  ASSERT_EQ(Entry<xtapi::xsij::GetStyleSheetRecord>()(2, &record), 0);
  EXPECT_EQ(std::u16string(record.name), u"Heading");
  EXPECT_EQ(record.kind, xtapi::kParagraphStyleSheet);
  EXPECT_EQ(record.paraFormat, 1);

  // "Heading" over a range inside the second paragraph takes the whole
  // paragraph, its paragraph end included, and nothing of the next.
  std::uint32_t story = 0;
  std::int32_t length = 0, start = 0, end = 0;
  // Only the story handle is used; the length and the two positions are read and then ignored.
  ASSERT_EQ(host_tests::TableEntryOf<xtapi::xtyg::GetStoryInfo>(host)(1, &story, &length, &start, &end), 0);
  const auto apply = Entry<xtapi::xsij::ApplyParagraphStyleSheet>();
  ASSERT_EQ(apply(story, 20, 22, 2), 0);
  const xthost::model::Story& text = open->project.stories.at(1);
  // The second paragraph now takes 1, Heading's paragraph format.
  EXPECT_EQ(text.Paragraphs(), (std::vector<std::uint16_t>{1, 1, 0, 0, 0}));
  // Positions 13 to 80 all take the value 5 after the sheet is applied.
  EXPECT_EQ(text.StyleValueAt(13), 5);
  EXPECT_EQ(text.StyleValueAt(80), 5);  // the paragraph end
  EXPECT_EQ(text.StyleValueAt(81), 0);
  EXPECT_EQ(apply(story, 0, 1, 3), xtapi::kParamError);  // a character style sheet
  // The range end lies past the story, so the call is refused.
  EXPECT_EQ(apply(story, 0, 9999, 1), xtapi::kParamError);
  // Check returns an empty string while the project is consistent.
  EXPECT_EQ(open->project.Check(), "");
}

TEST_F(StylesAndColours, FontsAreFoundByTheirWholeName) {
  const auto find = Entry<xtapi::xfue::FindFontByName>();
  std::int16_t id = -1;
  ASSERT_EQ(find(String(u"Times New Roman"), xtapi::xfue::kFontExactName, &id), 0);
  EXPECT_EQ(id, 2);
  // The exact mode compares case as well, and a name it does not find gives status 0 with id 0,
  // not an error.
  ASSERT_EQ(find(String(u"times new roman"), xtapi::xfue::kFontExactName, &id), 0);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(find(String(u"times new roman"), xtapi::xfue::kFontAnyCase, &id), 0);
  EXPECT_EQ(id, 2);
  // A prefix of a font name does not match, even when case is ignored.
  ASSERT_EQ(find(String(u"Times"), xtapi::xfue::kFontAnyCase, &id), 0);
  EXPECT_EQ(id, 0);
  // Mode 2 is neither of the two named modes, so it is refused.
  EXPECT_EQ(find(String(u"Arial"), 2, &id), xtapi::kParamError);
}

TEST_F(StylesAndColours, ColoursAreReportedFoundCreatedAndSet) {
  const std::uint32_t table = Table();
  std::uint32_t model = 0;
  char text[xtapi::kColorModelTextRoom] = {};
  ASSERT_EQ(Entry<xtapi::xcmj::GetColorReference>()(table, 2, &model, text), 0);
  EXPECT_EQ(model, xtapi::kColorModelRgb);
  EXPECT_STREQ(text, "RGB");
  ASSERT_EQ(Entry<xtapi::xcmj::GetColorReference>()(table, 3, &model, text), 0);
  EXPECT_EQ(model, xtapi::kColorModelCmyk);
  EXPECT_STREQ(text, "CMYK");
  // The table has no colour 9.
  EXPECT_EQ(Entry<xtapi::xcmj::GetColorReference>()(table, 9, &model, text), xtapi::kParamError);
  std::uint32_t name = 0;
  ASSERT_EQ(Entry<xtapi::xcmj::GetColorName>()(table, 2, &name), 0);
  EXPECT_EQ(*host.State().objects.strings.Find(name), u"Red");

  std::int16_t color = 0;
  // Name lookup compares case; a miss gives status 0 and kNoColor.
  ASSERT_EQ(Entry<xtapi::xcmj::FindColorByName>()(table, String(u"Red"), &color), 0);
  EXPECT_EQ(color, 2);
  ASSERT_EQ(Entry<xtapi::xcmj::FindColorByName>()(table, String(u"red"), &color), 0);
  EXPECT_EQ(color, xtapi::kNoColor);

  // The new colour takes the next free id, 4.
  ASSERT_EQ(Entry<xtapi::xcmj::NewColor>()(table, &color), 0);
  EXPECT_EQ(color, 4);
  // A name already used by another colour is refused with kDuplicateFile.
  EXPECT_EQ(Entry<xtapi::xcmj::SetColorName>()(table, color, String(u"Red")), xtapi::kDuplicateFile);
  ASSERT_EQ(Entry<xtapi::xcmj::SetColorName>()(table, color, String(u"RGB_FF8001")), 0);
  // The components are 16-bit and become 0 to 255 by their high byte: 0xFFFF gives 255, 0x8080
  // gives 128, 0x0101 gives 1.
  const xtapi::XTRgb16 rgb{0xFFFF, 0x8080, 0x0101};
  xtapi::XTColorSpec spec{};
  // A spec can only be built in the RGB model from RGB input; asking for CMYK is refused.
  EXPECT_EQ(Entry<xtapi::xcmj::RgbToColorSpec>()(&rgb, &spec, xtapi::kColorModelCmyk, sizeof spec), xtapi::kParamError);
  ASSERT_EQ(Entry<xtapi::xcmj::RgbToColorSpec>()(&rgb, &spec, xtapi::kColorModelRgb, sizeof spec), 0);
  ASSERT_EQ(Entry<xtapi::xcmj::SetColorValue>()(table, color, xtapi::kColorModelRgb, &spec), 0);
  EXPECT_EQ(open->project.colours.at(4).values, (std::vector<std::int32_t>{255, 128, 1}));
  EXPECT_EQ(open->project.Check(), "");
  // Each journal entry gives the colour id, the model, the stored components and the status.
  EXPECT_EQ(host.GetJournal().Details("set-colour-value"), std::vector<std::string>{"4 rgb 255 128 1 result=0"});

  // The name rule: a colour named RGB_RRGGBB has those components.
  EXPECT_EQ(xthost::model::RgbOfColourName("RGB_ff8001"), (std::array<std::int32_t, 3>{255, 128, 1}));
  // Four hex digits are too few, a non-hex digit fails, and the prefix must be upper case.
  EXPECT_FALSE(xthost::model::RgbOfColourName("RGB_FF80"));
  EXPECT_FALSE(xthost::model::RgbOfColourName("RGB_FF800G"));
  EXPECT_FALSE(xthost::model::RgbOfColourName("rgb_FF8001"));
  // Setting blue to 0 breaks the name rule, and Check names the colour that breaks it.
  open->project.colours.at(4).values = {255, 128, 0};
  EXPECT_EQ(open->project.Check(), "colour RGB_FF8001 does not have the components its name gives");
}

}  // namespace
