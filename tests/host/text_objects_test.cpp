// The text entries of object and attribute work as a plug-in reaches them:
// text marks and their run codes, attributes on the selection and on an
// insertion point, page-number, opcode and text-object insertions, character
// classes and steps, run boundaries and the fixed-point product.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "sandbox.h"
#include "table_entry.h"
#include "xtapi/text.h"

namespace {

using xtapi::XTStatus;
namespace t = xtapi::xtyg;

constexpr std::int32_t kPlugin = 0x414B42;

class TextObjects : public testing::Test {
 protected:
  TextObjects() : host({sandbox.Root() / "app", {}}) {
    open = &host_tests::OpenSample(host, sandbox, "two-layouts.qxp");
    std::int32_t length = 0, start = 0, end = 0;
    Entry<t::GetStoryInfo>()(1, &story, &length, &start, &end);
    Entry<t::GetTextRef>()(story, &text);
  }

  template <typename E>
  typename E::Fn Entry() {
    return host_tests::TableEntryOf<E>(host);
  }
  const xthost::model::Story& Story() { return open->project.stories.at(1); }
  std::uint32_t Opcode(std::int32_t position) {
    std::uint32_t opcode = 0xDEAD;
    EXPECT_EQ(Entry<t::GetRunOpcode>()(story, position, text, &opcode), 0) << position;
    return opcode;
  }
  XTStatus Select(std::int32_t start, std::int32_t end) { return Entry<t::SetSelection>()(story, start, end, 0); }
  XTStatus Set(std::int32_t selector, std::int32_t value) {
    return Entry<t::SetTextAttribute>()(story, selector, value);
  }
  const xthost::model::CharFormat& FormatAt(std::int32_t position) {
    return open->project.charFormats.At(Story().StyleValueAt(position));
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
  xthost::model::OpenProject* open = nullptr;
  std::uint32_t story = 0;
  std::uint32_t text = 0;
};

TEST_F(TextObjects, AMarkShowsByteReversedInTheRunCode) {
  EXPECT_EQ(xtapi::MarkOpcode(kPlugin), 0x424B4100u);
  ASSERT_EQ(Select(13, 17), 0);  // "Bold"
  ASSERT_EQ(Set(xtapi::kAttrMark, kPlugin), 0);
  EXPECT_EQ(Opcode(12), 0u);
  EXPECT_EQ(Opcode(13), 0x424B4100u);
  EXPECT_EQ(Opcode(16), 0x424B4100u);
  EXPECT_EQ(Opcode(17), 0u);
  // Marked text reads as an opcode stored in the text, its style value kept
  // in the low half of the run value.
  const auto pieces = Story().TextRunTable();
  const auto marked = std::find_if(pieces.begin(), pieces.end(), [](const auto& p) { return p.value >> 16 == 1; });
  ASSERT_NE(marked, pieces.end());
  EXPECT_EQ(marked->value, 0x10001u);
  EXPECT_EQ(marked->length, 4);

  // An anchored item keeps its item under the mark; markers and page numbers
  // take none. Clearing brings both back.
  EXPECT_EQ(Opcode(157), 1u);
  ASSERT_EQ(Select(150, 180), 0);
  ASSERT_EQ(Set(xtapi::kAttrMark, kPlugin), 0);
  EXPECT_EQ(Opcode(157), 0x424B4100u);
  EXPECT_EQ(Entry<t::AnchoredItemAt>()(text, 157, 1), 6);
  EXPECT_EQ(Opcode(176), 0u);  // the opening marker
  EXPECT_EQ(Opcode(175), 0x424B4100u);
  EXPECT_EQ(Story().CheckConsistency(), "");

  // A save keeps the mark of the anchored item.
  std::string error;
  ASSERT_EQ(host.State().documents.Save(*open, error), 0) << error;
  const auto reread = xthost::model::LoadProjectFile(sandbox.Native("C:\\two-layouts.qxp"), error);
  ASSERT_TRUE(reread) << error;
  EXPECT_EQ(reread->stories.at(1), Story());

  ASSERT_EQ(Select(0, Story().Length()), 0);
  ASSERT_EQ(Set(xtapi::kAttrMark, 0), 0);
  EXPECT_EQ(Opcode(13), 0u);
  EXPECT_EQ(Opcode(157), 1u);
  EXPECT_EQ(Set(xtapi::kAttrMark, 0x1000000), xtapi::kParamError);
  EXPECT_EQ(host.GetJournal().Details("run-opcode").front(), "1 12 -> 0x0 result=0");
}

TEST_F(TextObjects, AttributesOnTheSelectionAndOnAnInsertionPoint) {
  // Style bits: all of the range bold turns bold off, part of it turns it on.
  ASSERT_EQ(Select(13, 17), 0);
  ASSERT_EQ(Set(xtapi::kAttrStyle, 0x0001), 0);
  EXPECT_EQ(FormatAt(13).style, 0);
  ASSERT_EQ(Select(10, 17), 0);
  xtapi::XTCharAttrRec record{};
  ASSERT_EQ(Entry<t::GetSelectionAttributes>()(story, &record), 0);
  EXPECT_EQ(record.style, 0xFFFF);  // bold, then plain
  ASSERT_EQ(Set(xtapi::kAttrStyle, 0x0001), 0);
  EXPECT_EQ(FormatAt(13).style, 0x0001);
  EXPECT_EQ(FormatAt(10).style, 0x0001);

  ASSERT_EQ(Set(xtapi::kAttrSize, 0x100000), 0);
  ASSERT_EQ(Set(xtapi::kAttrColour, 2), 0);
  ASSERT_EQ(Set(xtapi::kAttrFont, 3), 0);
  ASSERT_EQ(Set(xtapi::kAttrKerning, 0x8000), 0);
  ASSERT_EQ(Set(xtapi::kAttrTracking, -0x10000), 0);
  ASSERT_EQ(Set(xtapi::kAttrBaselineShift, 0x30000), 0);
  ASSERT_EQ(Set(xtapi::kAttrShade, 40), 0);
  ASSERT_EQ(Set(xtapi::kAttrScale, 0x500000), 0);
  ASSERT_EQ(Entry<t::GetSelectionAttributes>()(story, &record), 0);
  EXPECT_EQ(record.shade, 40);
  EXPECT_EQ(record.scale, 0x500000);
  EXPECT_EQ(record.style, 1);
  EXPECT_EQ(record.size, 0x100000);
  EXPECT_EQ(record.colour, 2);
  EXPECT_EQ(record.fontId, 3);
  EXPECT_EQ(record.kerning, 0x8000);
  EXPECT_EQ(record.tracking, -0x10000);
  EXPECT_EQ(Entry<t::FixedMultiply>()(record.size, record.shiftFraction), -0x30000);  // 3 pt up
  for (const auto& [selector, value] : std::vector<std::pair<std::int32_t, std::int32_t>>{{xtapi::kAttrColour, 99},
                                                                                          {xtapi::kAttrFont, 42},
                                                                                          {xtapi::kAttrSize, 0},
                                                                                          {xtapi::kAttrStyle, 0x4000},
                                                                                          {xtapi::kAttrShade, 101},
                                                                                          {xtapi::kAttrScale, 0x10000},
                                                                                          {-5, 1}}) {
    EXPECT_EQ(Set(selector, value), xtapi::kParamError) << selector;
  }
  EXPECT_EQ(host.GetJournal().Details("set-text-attribute").back(),
            "1 -5=1 on 10..17 (unknown attribute -5) result=-50");

  // On an insertion point an attribute waits for the text inserted there.
  ASSERT_EQ(Select(20, 20), 0);
  ASSERT_EQ(Set(xtapi::kAttrStyle, 0x0002), 0);
  ASSERT_EQ(Entry<t::GetSelectionAttributes>()(story, &record), 0);
  EXPECT_EQ(record.style, FormatAt(19).style | 0x0002);
  ASSERT_EQ(Entry<t::InsertText>()(text, 20, u"xy", 2, 0), 0);
  EXPECT_EQ(FormatAt(20).style, FormatAt(19).style | 0x0002);
  EXPECT_EQ(FormatAt(22).style, FormatAt(19).style);
  ASSERT_EQ(Entry<t::InsertText>()(text, 20, u"z", 1, 0), 0);  // used up
  EXPECT_EQ(FormatAt(20).style, FormatAt(19).style);

  // Clearing the mark at an insertion point inside marked text keeps the
  // inserted text clean, and the mark on both sides of it.
  ASSERT_EQ(Select(30, 40), 0);
  ASSERT_EQ(Set(xtapi::kAttrMark, kPlugin), 0);
  ASSERT_EQ(Select(35, 35), 0);
  ASSERT_EQ(Set(xtapi::kAttrMark, 0), 0);
  ASSERT_EQ(Entry<t::InsertText>()(text, 35, u"ab", 2, 0), 0);
  EXPECT_EQ(Opcode(34), 0x424B4100u);
  EXPECT_EQ(Opcode(35), 0u);
  EXPECT_EQ(Opcode(36), 0u);
  EXPECT_EQ(Opcode(37), 0x424B4100u);
  EXPECT_EQ(Story().CheckConsistency(), "");
}

TEST_F(TextObjects, PageNumbersOpcodeRunsAndTextObjects) {
  const auto special = Entry<t::InsertSpecialChar>();
  ASSERT_EQ(special(text, 13, xtapi::kPageCurrentCode), 0);
  EXPECT_EQ(Story().Text()[13], u'\x02');
  EXPECT_EQ(Story().Specials().front().run.flags, xthost::model::kRunPageCurrent);
  EXPECT_EQ(special(text, 13, 9), xtapi::kParamError);

  // A paragraph id: the eight characters stand after the run's first one.
  const auto opcodeText = Entry<t::InsertOpcodeText>();
  ASSERT_EQ(opcodeText(text, 0, xtapi::kParagraphIdOpcode, u"      42", 8), 0);
  EXPECT_EQ(Story().Text().substr(0, 9), std::u16string(1, xtapi::kOpcodeLeadChar) + u"      42");
  EXPECT_EQ(Opcode(0), 136u);
  EXPECT_EQ(Opcode(8), 136u);
  EXPECT_EQ(Opcode(9), 0u);
  EXPECT_EQ(opcodeText(text, 4, 136, u"1", 1), xtapi::kParamError);  // inside another opcode run
  EXPECT_EQ(opcodeText(text, 0, xtapi::MarkOpcode(kPlugin), u"1", 1), xtapi::kParamError);
  EXPECT_EQ(host.GetJournal().Details("insert-opcode-text").front(), "1 0 opcode=136 \"      42\" result=0");

  // Inside marked text a new run splits the mark.
  ASSERT_EQ(Select(20, 30), 0);
  ASSERT_EQ(Entry<t::SetTextAttribute>()(story, xtapi::kAttrMark, kPlugin), 0);
  ASSERT_EQ(special(text, 25, xtapi::kPageNextCode), 0);
  EXPECT_EQ(Opcode(24), 0x424B4100u);
  EXPECT_EQ(Opcode(25), 0u);
  EXPECT_EQ(Opcode(26), 0x424B4100u);

  // A text object brings its own attributes.
  xtapi::XTCharAttrRec attributes{};
  attributes.fontId = 2;
  attributes.style = 0x0003;
  attributes.size = 0x120000;
  attributes.colour = 3;
  attributes.shade = 100;
  attributes.scale = 0x640000;
  attributes.shiftFraction = -0x4000;  // a quarter of the size up
  const xtapi::XTTextObject object{u"Q", 1, attributes};
  ASSERT_EQ(Entry<t::InsertTextObject>()(text, 40, &object), 0);
  const xthost::model::CharFormat& format = FormatAt(40);
  EXPECT_EQ(format.font, 2);
  EXPECT_EQ(format.style, 3);
  EXPECT_EQ(format.size, 0x120000);
  EXPECT_EQ(format.colour, 3);
  EXPECT_EQ(format.baselineShift, 0x48000);  // 4.5 pt
  // Again, in the format now known, inside the text just written.
  const std::size_t formats = open->project.charFormats.Size();
  const std::uint16_t value = Story().StyleValueAt(40);
  ASSERT_EQ(Entry<t::InsertTextObject>()(text, 41, &object), 0);
  EXPECT_EQ(open->project.charFormats.Size(), formats);
  EXPECT_EQ(Story().StyleValueAt(41), value);
  EXPECT_NE(Story().StyleValueAt(42), value);
  attributes.colour = 77;
  const xtapi::XTTextObject bad{u"Q", 1, attributes};
  const std::u16string before = Story().Text();
  EXPECT_EQ(Entry<t::InsertTextObject>()(text, 40, &bad), xtapi::kParamError);
  EXPECT_EQ(Story().Text(), before);
  EXPECT_EQ(Story().CheckConsistency(), "");
}

TEST_F(TextObjects, ClassesStepsAndBoundaries) {
  const auto charClass = [&](std::int32_t position) {
    std::int32_t value = -1;
    EXPECT_EQ(Entry<t::GetCharClass>()(text, position, &value), 0);
    return value;
  };
  EXPECT_EQ(charClass(0), xtapi::kCharClassOrdinary);  // 'D'
  EXPECT_EQ(charClass(5), xtapi::kCharClassSpace);
  EXPECT_EQ(charClass(12), xtapi::kCharClassBreak);
  EXPECT_EQ(charClass(157), xtapi::kCharClassObject);  // the anchored box
  EXPECT_EQ(charClass(176), xtapi::kCharClassObject);  // a marker
  std::int32_t value = 0;
  EXPECT_EQ(Entry<t::GetCharClass>()(text, Story().Length(), &value), xtapi::kParamError);

  ASSERT_EQ(Entry<t::InsertText>()(text, 0, u"\U0001F600", 2, 0), 0);
  const auto next = [&](std::int32_t position) {
    std::int32_t value = -1;
    EXPECT_EQ(Entry<t::NextCharPosition>()(text, position, &value), 0);
    return value;
  };
  EXPECT_EQ(next(0), 2);  // a surrogate pair is one character
  EXPECT_EQ(next(2), 3);
  EXPECT_EQ(next(Story().Length()), Story().Length());

  // The run that holds the position ends at the boundary.
  const auto boundary = [&](std::int32_t position) {
    std::int32_t value = -1;
    EXPECT_EQ(Entry<t::NextTextBoundary>()(story, position, xtapi::kSearchForward, xtapi::kTextRunBoundary, &value), 0);
    return value;
  };
  // The opening marker, now at 178, and the hidden text it fences up to the
  // closing marker are one run.
  EXPECT_EQ(boundary(178), 200);
  EXPECT_EQ(boundary(179), 200);
  EXPECT_EQ(boundary(200), 201);  // the closing marker
  EXPECT_EQ(boundary(Story().Length()), Story().Length());
  EXPECT_EQ(Entry<t::NextTextBoundary>()(story, 0, xtapi::kSearchBackward, xtapi::kTextRunBoundary, &value),
            xtapi::kParamError);
  EXPECT_EQ(Entry<t::AnchoredItemAt>()(text, 159, 0), 6);
  EXPECT_EQ(Entry<t::AnchoredItemAt>()(text, 159, 20), 0);  // box 20 shows another story
  EXPECT_EQ(Entry<t::AnchoredItemAt>()(text, 160, 1), 0);
}

}  // namespace
