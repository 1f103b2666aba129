// The hidden-content register: marker pairs share a number, pairs with the
// same key share one, a closing marker without its opening one gets none,
// nested pairs pair outer with outer, objects followed by the same text stay
// apart; the marker records and their texts.
#include "Filter/Hidden.h"
#include "Mixer/HostSequences.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "ReportLog.h"
#include "engine_fixture.h"
#include "xtapi/text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using engine_tests::EngineTest;

// Story 1: "x" [one] " y " [one] " z " [two] " w " ] " v " [a[b]c] " k", box
// 4 anchored, " same", box 8 anchored, " same", " ", then a paragraph id
// (opcode 136) of nine characters.
constexpr const char* kHiddenProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}],
  "paragraphFormats": [{}],
  "styleSheets": [],
  "stories": [
    {"id": 1, "text": "x\u0004one\u0004 y \u0004one\u0004 z \u0004two\u0004 w \u0004 v \u0004a\u0004b\u0004c\u0004 k\u0005 same\u0005 same \ufeff      42",
     "styleRuns": [[0, 60]], "paragraphs": [0],
     "specials": [{"at": 1, "kind": "hiddenStart"}, {"at": 5, "kind": "hiddenEnd"}, {"at": 9, "kind": "hiddenStart"},
                  {"at": 13, "kind": "hiddenEnd"}, {"at": 17, "kind": "hiddenStart"}, {"at": 21, "kind": "hiddenEnd"},
                  {"at": 25, "kind": "hiddenEnd"}, {"at": 29, "kind": "hiddenStart"}, {"at": 31, "kind": "hiddenStart"},
                  {"at": 33, "kind": "hiddenEnd"}, {"at": 35, "kind": "hiddenEnd"},
                  {"at": 38, "kind": "object", "item": 4}, {"at": 44, "kind": "object", "item": 8},
                  {"at": 51, "kind": "opcode", "opcode": 136, "length": 9}]},
    {"id": 4, "text": "A", "styleRuns": [[0, 1]], "paragraphs": [0]},
    {"id": 8, "text": "B", "styleRuns": [[0, 1]], "paragraphs": [0]}
  ],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 100, 300], "story": 1},
            {"id": 4, "kind": "text", "bounds": [0, 0, 10, 10], "story": 4},
            {"id": 8, "kind": "text", "bounds": [0, 0, 10, 10], "story": 8}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]
})";

class Hidden : public EngineTest {};

// Registers the story's markers in reading order, numbering them from 0.
void AddEveryMarker(HiddenRegister& reg, StoryText& story) {
  std::int32_t next = 0;
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (cursor.Current() != 0 && reg.Add(cursor, next)) ++next;
  }
}

TEST_F(Hidden, MarkersAreNumberedByTheirKeys) {
  OpenProject(kHiddenProject);
  StoryText story(1);
  HiddenRegister reg;
  host_access::ReportLogCapture log;
  std::int32_t next = 0;
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (cursor.Current() != 0 && reg.Add(cursor, next)) ++next;
  }
  EXPECT_EQ(next, 7);
  EXPECT_EQ(reg.Size(), 7u);
  // The break point's number counts up over the whole process: only its text is this test's.
  const std::string text = log.Text();
  const std::string head = "######## BreakPoint_DN:";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  const std::size_t digits_end = text.find_first_not_of("0123456789", head.size());
  ASSERT_GT(digits_end, head.size()) << text;
  EXPECT_EQ(text.substr(digits_end),
            " Unable to find paren:  mOpcode=0  srchStart=25  openOffset=-1  closeOffset=25"
            "  story->mTextLen=60  myOffset=25\n");

  std::map<std::int32_t, std::int32_t> numbers;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (cursor.Current() != 0) numbers[cursor.position] = reg.Find(cursor).number;
  }
  const std::map<std::int32_t, std::int32_t> expected = {
      {1, 0},  {5, 0},  {9, 0},   // a pair, and a second pair with the same text
      {13, 0}, {17, 1}, {21, 1},  //
      {25, -1},                   // a closing marker without its opening one
      {29, 2}, {31, 3}, {33, 3},  // nested pairs: outer with outer, inner with inner
      {35, 2}, {38, 4}, {44, 5},  // two anchored boxes followed by the same text
      {51, 6},                    // a paragraph id
  };
  EXPECT_EQ(numbers, expected);
}

// What the register kept of a place answers Find there only while the text
// stays as it was read: after an edit that moves every marker on, a place
// that holds another marker of the same kind gets that marker's number.
TEST_F(Hidden, MarkersKeptByPlaceGoWithAChangeOfTheText) {
  OpenProject(kHiddenProject);
  HiddenRegister reg;
  const auto numbers = [&reg](StoryText& story) {
    std::map<std::int32_t, std::int32_t> found;
    StoryText::RunCursor cursor;
    for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
      if (cursor.Current() == 0) continue;
      found[cursor.position] = reg.Find(cursor).number;
      EXPECT_EQ(reg.NumberAt(cursor), found[cursor.position]) << cursor.position;
    }
    return found;
  };
  std::map<std::int32_t, std::int32_t> before;
  {
    StoryText story(1);
    AddEveryMarker(reg, story);
    before = numbers(story);
    EXPECT_EQ(before.at(29), 2);  // the outer opening marker [a
    EXPECT_EQ(before.at(31), 3);  // the inner one [b
  }
  // Two characters in front: the outer marker stands where the inner one stood.
  StoryText story(1);
  EXPECT_EQ(InsertStoryText(story.TextRef(), 0, u"QQ", 2, 0), 0);
  TextChangeCounter::Bump(0);
  StoryText moved(1);
  std::map<std::int32_t, std::int32_t> expected;
  for (const auto& [position, number] : before) expected[position + 2] = number;
  EXPECT_EQ(numbers(moved), expected);
}

// An import keeps what it read of a story past the changes of other
// stories, while the story itself reads as it did; the register of an export
// forgets it at any change. Either way Find answers as a fresh read would,
// and after the story's own change the kept places go.
TEST_F(Hidden, MarkersKeptByContentHoldUntilTheirStoryChanges) {
  for (const bool byContent : {false, true}) {
    SCOPED_TRACE(byContent ? "kept by content" : "kept by count of changes");
    OpenProject(kHiddenProject);
    HiddenRegister reg;
    if (byContent) reg.KeepPlacesByContent();
    const auto numbers = [&reg](StoryText& story) {
      std::map<std::int32_t, std::int32_t> found;
      StoryText::RunCursor cursor;
      for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
        if (cursor.Current() != 0) found[cursor.position] = reg.Find(cursor).number;
      }
      return found;
    };
    std::map<std::int32_t, std::int32_t> before;
    {
      StoryText story(1);
      AddEveryMarker(reg, story);
      before = numbers(story);
    }
    // Another story changes: story 1's markers keep their numbers.
    {
      StoryText other(4);
      EXPECT_EQ(InsertStoryText(other.TextRef(), 0, u"Z", 1, 0), 0);
      TextChangeCounter::Bump(0);
    }
    StoryText same(1);
    EXPECT_EQ(numbers(same), before);
    // Story 1 itself changes: the outer marker stands where the inner one
    // stood, and keeps its own number.
    EXPECT_EQ(InsertStoryText(same.TextRef(), 0, u"QQ", 2, 0), 0);
    TextChangeCounter::Bump(0);
    StoryText moved(1);
    std::map<std::int32_t, std::int32_t> expected;
    for (const auto& [position, number] : before) expected[position + 2] = number;
    EXPECT_EQ(numbers(moved), expected);
  }
}

// The content a story's places are kept by tells one character changed,
// wherever it stands in the text, when the length and the runs stay as they
// were: at the front, well inside, and among the last units.
TEST_F(Hidden, ContentDigestTellsOneCharacterChanged) {
  const auto sameEntries = [](const RunTable& a, const RunTable& b) {
    return a.Count() == b.Count() && std::equal(a.Entries(), a.Entries() + a.Count(), b.Entries(),
                                                [](const xtapi::XTRunEntry& x, const xtapi::XTRunEntry& y) {
                                                  return x.value == y.value && x.length == y.length;
                                                });
  };
  for (const std::int32_t position : {7, 41, 58}) {
    SCOPED_TRACE(position);
    OpenProject(kHiddenProject);
    StoryText story(1);
    std::uint64_t before = 0;
    ASSERT_TRUE(story.ContentDigest(before));
    {
      StoryText again(1);
      std::uint64_t same = 0;
      ASSERT_TRUE(again.ContentDigest(same));
      EXPECT_EQ(same, before);
    }
    const std::uint32_t text = story.TextRef();
    ASSERT_EQ((qapi::HostCall<xtapi::xtyg::DeleteText>(story.story, position, position + 1)), xtapi::kNoError);
    ASSERT_EQ(InsertStoryText(text, position, u"Q", 1, 0), 0);
    TextChangeCounter::Bump(0);
    StoryText changed(1);
    ASSERT_EQ(changed.snapshotLength, story.snapshotLength);
    ASSERT_TRUE(sameEntries(changed.StyleRuns(), story.StyleRuns()));
    ASSERT_TRUE(sameEntries(changed.TextRuns(), story.TextRuns()));
    std::uint64_t after = 0;
    ASSERT_TRUE(changed.ContentDigest(after));
    EXPECT_NE(after, before);
  }
}

// A register of many keys: each paragraph id of a long story is a key of
// its own, and an id met again takes the number it had.
TEST_F(Hidden, ManyKeysKeepTheirNumbers) {
  constexpr int kIds = 700;
  std::string text;
  std::string specials;
  std::int32_t length = 0;
  const auto addId = [&](int id) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%8d", id * 7919);
    if (!specials.empty()) specials += ", ";
    specials += R"({"at": )" + std::to_string(length) + R"(, "kind": "opcode", "opcode": 136, "length": 9})";
    text += std::string("\\ufeff") + digits + " ";
    length += 10;
  };
  // Every id, then every one again from the last.
  for (int id = 0; id < kIds; ++id) addId(id);
  for (int id = kIds; id-- > 0;) addId(id);
  const std::string project = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}],
  "paragraphFormats": [{}],
  "styleSheets": [],
  "stories": [{"id": 1, "text": ")" + text + R"(", "styleRuns": [[0, )" + std::to_string(length) +
                              R"(]], "paragraphs": [0], "specials": [)" + specials + R"(]}],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 100, 300], "story": 1}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1]}]}]
})";
  OpenProject(project);
  StoryText story(1);
  HiddenRegister reg;
  AddEveryMarker(reg, story);
  EXPECT_EQ(reg.Size(), static_cast<std::size_t>(kIds));
  std::vector<std::int32_t> numbers;
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (cursor.Current() != 0) numbers.push_back(reg.Find(cursor).number);
  }
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(2 * kIds));
  for (std::size_t k = 0; k < kIds; ++k) {
    EXPECT_EQ(numbers[k], static_cast<std::int32_t>(k));
    EXPECT_EQ(numbers[2 * kIds - 1 - k], static_cast<std::int32_t>(k));
  }
}

TEST_F(Hidden, MarkerRecordsCarryTheirTexts) {
  OpenProject(kHiddenProject);
  StoryText story(1);
  StoryText::RunCursor cursor;
  cursor.Begin(story);
  ASSERT_TRUE(SkipToRunAt(cursor, 29));
  StoryText::RunCursor walker = cursor;
  const HiddenMarker opening = ReadHiddenMarker(walker);
  EXPECT_EQ(opening.flags, xtapi::kRunFlagHiddenStart);
  EXPECT_EQ(opening.opcode, 0u);
  EXPECT_EQ(opening.firstText, "a");
  EXPECT_EQ(opening.secondText, " k");
  EXPECT_EQ(walker.position, 38);  // after the closing marker's text

  walker = cursor;
  ASSERT_TRUE(SkipToRunAt(walker, 51));
  const HiddenMarker id = ReadHiddenMarker(walker);
  EXPECT_EQ(id.flags, 1u);
  EXPECT_EQ(id.opcode, 136u);
  EXPECT_EQ(id.firstText, "      42");
  EXPECT_FALSE(walker.HasMore());

  walker = cursor;
  ASSERT_TRUE(SkipToRunAt(walker, 38));
  const HiddenMarker box = ReadHiddenMarker(walker);
  EXPECT_EQ(box.opcode, 1u);
  EXPECT_EQ(box.item, 4);
  EXPECT_EQ(box.firstText, " same");
  EXPECT_FALSE(SkipToRunAt(walker, 999));

  // The text after a marker runs up to the next run boundary.
  std::int32_t position = 1;
  EXPECT_EQ(ReadStoryText(cursor, position), "one");
  EXPECT_EQ(position, 5);
  position = 59;
  EXPECT_EQ(ReadStoryText(cursor, position), "");  // nothing after the last character
  EXPECT_EQ(position, 60);
  // The host's search meets the first marker on its way.
  position = 0;
  EXPECT_FALSE(FindHiddenMarkerAt(story.story, position, xtapi::kSearchForward, xtapi::kRunFlagHiddenEnd, 60));
  position = 2;
  EXPECT_TRUE(FindHiddenMarkerAt(story.story, position, xtapi::kSearchForward, xtapi::kRunFlagHiddenEnd, 60));
  EXPECT_EQ(position, 5);

  EXPECT_EQ(HiddenMarkerKind(0x20), 1);
  EXPECT_EQ(HiddenMarkerKind(0x40), 0);
  EXPECT_EQ(HiddenMarkerKind(0x60), 1000);
  EXPECT_EQ(HiddenMarkerKind(1), 1000);
  EXPECT_EQ(HiddenMarkerPartner(0x20), 0x40u);
  EXPECT_EQ(HiddenMarkerPartner(0xA0), 0xC0u);
  EXPECT_EQ(HiddenMarkerPartner(0x40), 0x40u);
  EXPECT_EQ(HiddenMarkerPartner(0x60), 0x60u);

  host_access::ReportLogCapture log;
  HiddenMarker unusual;
  unusual.flags = 0xC0;
  unusual.opcode = 0xC0;
  EXPECT_TRUE(HostTextOpFilter(unusual, cursor));
  EXPECT_EQ(unusual.opcode, 0u);
  EXPECT_EQ(log.Text(), "non-usual optype=192  opcode=192\n");
}

}  // namespace
