// Stories: consistency of the three run lists, the text-run table the host
// reports, edits that keep every run, paragraph and anchored item in step,
// and the gap buffer the text and runs are kept in.
#include "model/Story.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "model/GapBuffer.h"

namespace xthost::model {
void PrintTo(const TextRun& run, std::ostream* out) {
  *out << "{" << run.length << ", flags " << run.flags << ", opcode " << run.opcode << ", item " << run.item << "}";
}
}  // namespace xthost::model

namespace {

using namespace xthost::model;

Story Make(std::u16string text, std::vector<StyleRun> styles, std::vector<SpecialRun> specials,
           std::vector<std::uint16_t> paragraphs) {
  std::string error;
  std::optional<Story> story = Story::Make(std::move(text), std::move(styles), specials, std::move(paragraphs), error);
  if (!story) throw std::runtime_error(error);
  return *story;
}

// "ab" + anchored item 9 + "cd\r" + hidden marker pair around "x" + "ef"
Story Sample() {
  return Make(u"ab\u0005cd\r\u0004x\u0004ef", {{0, 3}, {1, 4}, {2, 4}},
              {{2, {1, kRunObject, 0, 9}}, {6, {1, kRunHiddenStart}}, {8, {1, kRunHiddenEnd}}}, {0, 1});
}

TEST(Story, MakeRefusesInconsistentRuns) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<StyleRun> styles;
    std::vector<SpecialRun> specials;
    std::vector<std::uint16_t> paragraphs;
  };
  const Case cases[] = {
      {"style runs short", u"abc", {{0, 2}}, {}, {0}},
      {"no style runs", u"abc", {}, {}, {0}},
      {"negative run", u"abc", {{0, 4}, {1, -1}}, {}, {0}},
      {"overlapping specials", u"a\u0004\u0004", {{0, 3}}, {{1, {2, kRunObject, 136}}, {2, {1, kRunHiddenEnd}}}, {0}},
      {"special past the end", u"ab", {{0, 2}}, {{2, {1, kRunPageCurrent}}}, {0}},
      {"marker on a letter", u"ab", {{0, 2}}, {{1, {1, kRunHiddenStart}}}, {0}},
      {"page number on the wrong code", u"a\u0002", {{0, 2}}, {{1, {1, kRunPageNext}}}, {0}},
      {"marker character in plain text", u"a\u0004", {{0, 2}}, {}, {0}},
      {"object with opcode and item", u"\u0005", {{0, 1}}, {{0, {1, kRunObject, 136, 4}}}, {0}},
      {"unknown flag word", u"ab", {{0, 2}}, {{0, {1, 0x80}}}, {0}},
      {"paragraph count", u"a\rb", {{0, 3}}, {}, {0}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Story::Make(c.text, c.styles, c.specials, c.paragraphs, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_EQ(Sample().TextRuns().size(), 7u);  // plain, object, plain, marker, plain, marker, plain
}

// In a text long enough to be looked through many characters at a time,
// a host character is found wherever it stands, and the first one out of
// place is the one told; units whose low byte is one are not taken for one.
TEST(Story, MakeFindsHostCharactersAnywhereInALongText) {
  const std::u16string plain = u"abcdefgh\u0104\u0502\uFF03ijklmnopqrstuvwxyz0123456789";  // 39 units
  const auto length = static_cast<std::int32_t>(plain.size() + 1);
  struct Case {
    std::int32_t at;  // where a marker character goes (the text ends with a paragraph end)
    std::vector<SpecialRun> specials;
    std::string error;  // empty: the story is made
  };
  const Case cases[] = {
      {0, {}, "character 4 at 0 outside its run"},
      {15, {}, "character 4 at 15 outside its run"},
      {16, {}, "character 4 at 16 outside its run"},
      {31, {}, "character 4 at 31 outside its run"},
      {38, {}, "character 4 at 38 outside its run"},
      {20, {{4, {24, kRunObject, 136}}}, "character 4 inside an opcode run"},
      {20, {{20, {1, kRunHiddenEnd}}}, ""},
      {20, {{17, {1, kRunHiddenEnd}}}, "run at 17 stands on character 111, not 4"},
  };
  for (const Case& c : cases) {
    std::u16string text = plain + u"\r";
    text[static_cast<std::size_t>(c.at)] = kMarkerChar;
    std::string error;
    const auto story = Story::Make(text, {{0, length}}, c.specials, {0, 0}, error);
    EXPECT_EQ(error, c.error) << "at " << c.at;
    EXPECT_EQ(story.has_value(), c.error.empty()) << "at " << c.at;
    if (story) EXPECT_EQ(story->ParagraphAt(length), 1u);
  }
  std::string error;
  EXPECT_TRUE(Story::Make(plain + u"\r", {{0, length}}, {}, {0, 0}, error)) << error;
}

TEST(Story, TextRunTableCutsAtStyleBoundaries) {
  const Story story = Sample();
  using Table = std::vector<std::pair<std::uint32_t, std::int32_t>>;
  Table table;
  for (const TextRunPiece& piece : story.TextRunTable()) table.emplace_back(piece.value, piece.length);
  // ab, the anchored item, "cd\r" in style 1, then the markers and text of style 2.
  const Table expected = {{0x00000000, 2}, {0x00010000, 1}, {0x00000001, 3}, {0x00400001, 1},
                          {0x00000002, 1}, {0x00200002, 1}, {0x00000002, 2}};
  EXPECT_EQ(table, expected);
  // The low half of every piece is the style value of its text.
  std::int32_t position = 0;
  for (const TextRunPiece& piece : story.TextRunTable()) {
    EXPECT_EQ(piece.value & 0xFFFF, story.StyleValueAt(position));
    position += piece.length;
  }
  EXPECT_EQ(story.AnchoredItems(), std::vector<std::int32_t>{9});

  // Plain text also ends a piece after each paragraph end, column break and
  // frame break, also inside one style run; a soft return (7) does not.
  table.clear();
  const Story breaks = Make(u"ab\vcd\u0007e\rf\fg", {{0, 11}}, {}, {0, 0});
  for (const TextRunPiece& piece : breaks.TextRunTable()) table.emplace_back(piece.value, piece.length);
  EXPECT_EQ(table, (Table{{0, 3}, {0, 5}, {0, 2}, {0, 1}}));

  // Long plain text, looked through many characters at a time: breaks past
  // the first sixteen and in the last few are found, and characters whose
  // low byte is 11, 12 or 13 (or that narrow to 0 or 0xFF) are no breaks.
  table.clear();
  const std::u16string look = u"\u010B\u0A0C\uFF0D\u800D\u00FF\u0100 ten chars";
  const std::u16string text = look + look + u"\v" + look + u"x\r" + look + u"\f" + look + u"\r" + look + u"ab\fc";
  const auto length = static_cast<std::int32_t>(text.size());
  const Story longer = Make(text, {{0, length}}, {}, {0, 0, 0});
  for (const TextRunPiece& piece : longer.TextRunTable()) table.emplace_back(piece.value, piece.length);
  const auto n = static_cast<std::int32_t>(look.size());
  EXPECT_EQ(table, (Table{{0, 2 * n + 1}, {0, n + 2}, {0, n + 1}, {0, n + 1}, {0, n + 3}, {0, 1}}));
  EXPECT_EQ(longer.RunTable().size(), table.size());
}

TEST(Story, InsertKeepsRunsAndParagraphs) {
  struct Case {
    std::int32_t position;
    std::u16string text;
    std::vector<StyleRun> styles;
    std::size_t textRuns;
    std::vector<std::uint16_t> paragraphs;
  };
  const Case cases[] = {
      // Plain text always joins a plain run, so the count of text runs stays.
      {0, u"Z", {{0, 4}, {1, 4}, {2, 4}}, 7, {0, 1}},             // the first run grows
      {3, u"Z", {{0, 4}, {1, 4}, {2, 4}}, 7, {0, 1}},             // after the item: the item's style
      {2, u"Z", {{0, 4}, {1, 4}, {2, 4}}, 7, {0, 1}},             // before the item
      {11, u"Z", {{0, 3}, {1, 4}, {2, 5}}, 7, {0, 1}},            // at the end
      {4, u"1\r2\r", {{0, 3}, {1, 8}, {2, 4}}, 7, {0, 0, 0, 1}},  // new paragraphs take the one they split
  };
  for (const Case& c : cases) {
    Story story = Sample();
    ASSERT_TRUE(story.InsertText(c.position, c.text));
    EXPECT_EQ(story.StyleRuns(), c.styles) << c.position;
    EXPECT_EQ(story.TextRuns().size(), c.textRuns) << c.position;
    EXPECT_EQ(story.Paragraphs(), c.paragraphs) << c.position;
    EXPECT_EQ(story.CheckConsistency(), "") << c.position;
  }
  Story story = Sample();
  EXPECT_FALSE(story.InsertText(12, u"Z"));
  EXPECT_FALSE(story.InsertText(-1, u"Z"));
  EXPECT_FALSE(story.InsertText(1, u"a\u0004b"));  // a marker character is no text
  // Longer text is looked through eight characters at a time: a marker
  // among the last few is found too.
  EXPECT_FALSE(story.InsertText(1, u"twelve chars\u0004"));
  EXPECT_EQ(story, Sample());
  Story longer = Sample();
  ASSERT_TRUE(longer.InsertText(0, u"twelve chars\rx"));
  EXPECT_EQ(longer.Paragraphs(), (std::vector<std::uint16_t>{0, 0, 1}));
  EXPECT_EQ(longer.CheckConsistency(), "");

  // Inside an opcode run the text joins the run; an empty story takes format 0.
  Story opcode = Make(u"[12345678]", {{3, 10}}, {{0, {10, kRunObject, 136}}}, {0});
  ASSERT_TRUE(opcode.InsertText(5, u"--"));
  EXPECT_EQ(opcode.TextRuns(), (std::vector<TextRun>{{12, kRunObject, 136}}));
  // Between a pair of markers the text is hidden content: it joins the
  // opening marker's run, and holds no paragraph end.
  Story markers = Make(u"\u0004\u0004", {{0, 2}}, {{0, {1, kRunHiddenStart}}, {1, {1, kRunHiddenEnd}}}, {0});
  ASSERT_TRUE(markers.InsertText(1, u"hid"));
  ASSERT_TRUE(markers.InsertText(4, u"den"));
  EXPECT_EQ(markers.TextRuns(), (std::vector<TextRun>{{7, kRunHiddenStart}, {1, kRunHiddenEnd}}));
  EXPECT_FALSE(markers.InsertText(2, u"a\rb"));
  EXPECT_EQ(markers.Text(), u"\u0004hidden\u0004");
  EXPECT_EQ(markers.CheckConsistency(), "");
  // Between two markers that are no pair a plain run begins.
  Story apart = Make(u"\u0004\u0004", {{0, 2}}, {{0, {1, kRunHiddenEnd}}, {1, {1, kRunHiddenStart}}}, {0});
  ASSERT_TRUE(apart.InsertText(1, u"seen"));
  EXPECT_EQ(apart.TextRuns(), (std::vector<TextRun>{{1, kRunHiddenEnd}, {4}, {1, kRunHiddenStart}}));
  Story empty;
  ASSERT_TRUE(empty.InsertText(0, u"new"));
  EXPECT_EQ(empty.StyleRuns(), (std::vector<StyleRun>{{0, 3}}));
}

TEST(Story, DeleteKeepsRunsParagraphsAndItems) {
  Story story = Sample();
  std::vector<std::int32_t> removed;
  ASSERT_TRUE(story.DeleteText(1, 7, &removed));  // "b", the item, "cd\r" and the opening marker
  EXPECT_EQ(story.Text(), u"ax\u0004ef");
  EXPECT_EQ(removed, std::vector<std::int32_t>{9});
  EXPECT_EQ(story.StyleRuns(), (std::vector<StyleRun>{{0, 1}, {2, 4}}));
  EXPECT_EQ(story.Paragraphs(), std::vector<std::uint16_t>{0});  // joined, the first keeps its format
  EXPECT_EQ(story.CheckConsistency(), "");

  // An invalid range changes nothing.
  for (const auto& [start, end] : std::vector<std::pair<int, int>>{{-1, 2}, {3, 2}, {0, 6}}) {
    EXPECT_FALSE(story.DeleteText(start, end)) << start << " " << end;
  }
  EXPECT_EQ(story.Text(), u"ax\u0004ef");

  // Deleting everything keeps the formatting for the next insertion.
  ASSERT_TRUE(story.DeleteText(0, story.Length()));
  EXPECT_EQ(story.StyleRuns(), (std::vector<StyleRun>{{0, 0}}));
  EXPECT_TRUE(story.TextRuns().empty());
  ASSERT_TRUE(story.InsertText(0, u"again"));
  EXPECT_EQ(story.CheckConsistency(), "");
  // That of its first character, whichever it is.
  Story styled = Make(u"abcd", {{3, 2}, {1, 2}}, {}, {0});
  ASSERT_TRUE(styled.DeleteText(0, 4));
  EXPECT_EQ(styled.StyleRuns(), (std::vector<StyleRun>{{3, 0}}));

  // A special run between two plain ones goes: the plain runs merge.
  Story merged = Sample();
  ASSERT_TRUE(merged.DeleteText(2, 3));
  EXPECT_EQ(merged.TextRuns().front(), (TextRun{5}));
}

// Hidden content belongs to its opening marker's run: a deletion that takes
// the marker and leaves some of that content leaves it as plain text, never
// a hidden run standing on a letter (which no project file could hold).
TEST(Story, DeletingAnOpeningMarkerLeavesItsContentAsText) {
  // How it comes about: a marker pair inserted, text typed inside it, then a
  // deletion from before the opening marker into the content.
  Story typed = Make(u"ab", {{0, 2}}, {}, {0});
  ASSERT_TRUE(typed.InsertRun(1, u"\u0004", {1, kRunHiddenEnd}));
  ASSERT_TRUE(typed.InsertRun(1, u"\u0004", {1, kRunHiddenStart}));
  ASSERT_TRUE(typed.InsertText(2, u"note"));
  ASSERT_EQ(typed.TextRuns(), (std::vector<TextRun>{{1}, {5, kRunHiddenStart}, {1, kRunHiddenEnd}, {1}}));
  ASSERT_TRUE(typed.DeleteText(0, 3));
  EXPECT_EQ(typed.Text(), u"ote\u0004b");
  EXPECT_EQ(typed.TextRuns(), (std::vector<TextRun>{{3}, {1, kRunHiddenEnd}, {1}}));
  EXPECT_EQ(typed.CheckConsistency(), "");

  // "a" [marker "no"] [marker] [marker "te"] [marker] "b"
  const std::u16string text = u"a\u0004no\u0004\u0004te\u0004b";
  const std::vector<SpecialRun> specials = {
      {1, {3, kRunHiddenStart}}, {4, {1, kRunHiddenEnd}}, {5, {3, kRunHiddenStart}}, {8, {1, kRunHiddenEnd}}};
  const struct {
    std::int32_t start, end;
    std::u16string text;
    std::vector<TextRun> runs;
  } cases[] = {
      // The marker alone: its content joins the text before it.
      {1, 2, u"ano\u0004\u0004te\u0004b",
       {{3}, {1, kRunHiddenEnd}, {3, kRunHiddenStart}, {1, kRunHiddenEnd}, {1}}},
      // From one note's content into the next: what is left of the first
      // stays hidden, of the second is text.
      {3, 6, u"a\u0004nte\u0004b", {{1}, {2, kRunHiddenStart}, {2}, {1, kRunHiddenEnd}, {1}}},
      // A whole note with its markers goes as a whole.
      {5, 9, u"a\u0004no\u0004b", {{1}, {3, kRunHiddenStart}, {1, kRunHiddenEnd}, {1}}},
  };
  for (const auto& c : cases) {
    Story story = Make(text, {{0, 10}}, specials, {0});
    ASSERT_TRUE(story.DeleteText(c.start, c.end));
    EXPECT_EQ(story.Text(), c.text) << c.start << ".." << c.end;
    EXPECT_EQ(story.TextRuns(), c.runs) << c.start << ".." << c.end;
    EXPECT_EQ(story.CheckConsistency(), "") << c.start << ".." << c.end;
  }
}

TEST(Story, PiecesCarryTheirRunsAndParagraphEnds) {
  const Story source = Sample();                                 // "ab" item "cd\r" marker "x" marker "ef"
  const std::optional<StoryPiece> piece = source.Extract(1, 7);  // "b", the item, "cd\r", the opening marker
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->text, u"b\u0005cd\r\u0004");
  EXPECT_EQ(piece->styleRuns, (std::vector<StyleRun>{{0, 2}, {1, 4}}));
  EXPECT_EQ(piece->specials, (std::vector<SpecialRun>{{1, {1, kRunObject, 0, 9}}, {5, {1, kRunHiddenStart}}}));
  EXPECT_EQ(piece->endFormats, std::vector<std::uint16_t>{0});

  // Into a paragraph of format 4: the copied paragraph end closes a
  // paragraph of format 0, the rest keeps format 4.
  Story target = Make(u"XYZ", {{3, 3}}, {}, {4});
  ASSERT_TRUE(target.Insert(1, *piece));
  EXPECT_EQ(target.Text(), u"Xb\u0005cd\r\u0004YZ");
  EXPECT_EQ(target.StyleRuns(), (std::vector<StyleRun>{{3, 1}, {0, 2}, {1, 4}, {3, 2}}));
  EXPECT_EQ(target.Paragraphs(), (std::vector<std::uint16_t>{0, 4}));
  EXPECT_EQ(target.Specials(), (std::vector<SpecialRun>{{2, {1, kRunObject, 0, 9}}, {6, {1, kRunHiddenStart}}}));
  EXPECT_EQ(target.CheckConsistency(), "");

  // A range that cuts an opcode run takes its text as plain text; plain
  // text goes into an opcode run, special runs do not.
  Story opcode = Make(u"abcdef", {{0, 6}}, {{1, {4, kRunObject, 136}}}, {0});
  const std::optional<StoryPiece> cut = opcode.Extract(2, 4);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->specials.empty());
  ASSERT_TRUE(opcode.Insert(3, *cut));
  EXPECT_EQ(opcode.Specials(), (std::vector<SpecialRun>{{1, {6, kRunObject, 136}}}));
  EXPECT_FALSE(opcode.Insert(3, *piece));
  // A range that ends inside hidden content takes the opening marker with
  // the content it holds.
  const Story note = Make(u"a\u0004note\u0004b", {{0, 8}}, {{1, {5, kRunHiddenStart}}, {6, {1, kRunHiddenEnd}}}, {0});
  const std::optional<StoryPiece> head = note.Extract(0, 3);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->specials, (std::vector<SpecialRun>{{1, {2, kRunHiddenStart}}}));
  Story copied = Make(u"XY", {{0, 2}}, {}, {0});
  ASSERT_TRUE(copied.Insert(1, *head));
  EXPECT_EQ(copied.Specials(), (std::vector<SpecialRun>{{2, {2, kRunHiddenStart}}}));
  EXPECT_FALSE(source.Extract(3, 20));
  StoryPiece broken = *piece;
  broken.styleRuns.pop_back();
  EXPECT_FALSE(target.Insert(0, broken));
  EXPECT_EQ(target.CheckConsistency(), "");
}

TEST(Story, SetFormat) {
  Story story = Sample();
  ASSERT_TRUE(story.SetFormat(1, 5, 7));
  EXPECT_EQ(story.StyleRuns(), (std::vector<StyleRun>{{0, 1}, {7, 4}, {1, 2}, {2, 4}}));
  ASSERT_TRUE(story.SetFormat(0, 1, 7));  // joins the run after it
  EXPECT_EQ(story.StyleRuns(), (std::vector<StyleRun>{{7, 5}, {1, 2}, {2, 4}}));
  EXPECT_FALSE(story.SetFormat(10, 12, 1));
  EXPECT_EQ(story.CheckConsistency(), "");

  // A format the range has already: runs of one format side by side (as a
  // project file may give them) are joined, runs that need no joining stay.
  const struct {
    std::int32_t start, end;
    std::uint16_t format;
    std::vector<StyleRun> after;
  } cases[] = {
      {0, 1, 0, {{0, 5}, {1, 2}}},
      {5, 7, 1, {{0, 2}, {0, 3}, {1, 2}}},
      {6, 7, 1, {{0, 2}, {0, 3}, {1, 2}}},
      {3, 4, 0, {{0, 5}, {1, 2}}},
  };
  for (const auto& c : cases) {
    Story split = Make(u"abcdefg", {{0, 2}, {0, 3}, {1, 2}}, {}, {0});
    ASSERT_TRUE(split.SetFormat(c.start, c.end, c.format));
    EXPECT_EQ(split.StyleRuns(), c.after) << c.start << ".." << c.end;
  }
}

// Edits at places that jump back and forth (the kept positions move with
// the gap both ways) leave a story that answers every query as the same
// story made afresh from its text and runs. Hidden content is made often
// (a marker pair with text typed inside), so that deletions and copies cut
// through it in every way; a copy is refused only inside a special run.
TEST(Story, EditsAnywhereKeepPositionsInStep) {
  for (unsigned seed = 20; seed < 28; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Story story = Sample();
    std::mt19937 random(seed);
    const auto place = [&](std::int32_t length) {
      return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(length + 1));
    };
    for (int step = 0; step < 200; ++step) {
      const std::int32_t length = story.Length();
      const std::int32_t at = place(length);
      switch (random() % 7) {
        case 0:
          story.InsertText(at, step % 7 == 0 ? u"p\r" : u"xyz");
          break;
        case 1:
          story.DeleteText(at, std::min(length, at + place(6)));
          break;
        case 2:
          story.SetFormat(at, std::min(length, at + place(5)), static_cast<std::uint16_t>(random() % 3));
          break;
        case 3: {
          // A closing marker, an opening one, or a pair holding text.
          const auto kind = random() % 3;
          if (kind != 0) story.InsertRun(at, u"\u0004", {1, kRunHiddenEnd});
          if (kind != 1 && story.InsertRun(at, u"\u0004", {1, kRunHiddenStart}) && kind == 2) {
            story.InsertText(at + 1, u"hid");
          }
          break;
        }
        case 4:
          story.SetMark(at, std::min(length, at + place(4)), random() % 2 ? 0x4B4C00u : 0u);
          break;
        case 5: {
          const std::optional<StoryPiece> piece = story.Extract(at, std::min(length, at + place(8)));
          ASSERT_TRUE(piece);
          const std::int32_t to = place(length);
          std::int32_t runStart = 0;
          const bool inside = story.TextRunAt(to, &runStart) < story.TextRunCount() && to > runStart;
          ASSERT_TRUE(story.Insert(to, *piece) || inside) << "step " << step;
          break;
        }
        default:
          story.InsertRun(at, u"\uFEFF      12", {9, kRunObject, 136});
          break;
      }
      ASSERT_EQ(story.CheckConsistency(), "") << "step " << step;
      // A copy of the text read while the gap is still where the edit left it.
      const std::int32_t from = step % (story.Length() + 1);
      const std::int32_t count = std::min(story.Length() - from, step % 13);
      std::u16string copied(static_cast<std::size_t>(count), u'?');
      story.CopyText(from, count, copied.data());
      for (std::int32_t k = 0; k < count; ++k) ASSERT_EQ(copied[k], story.CharAt(from + k)) << "step " << step;
      std::string error;
      const std::optional<Story> fresh =
          Story::Make(story.Text(), story.StyleRuns(), story.Specials(), story.Paragraphs(), error);
      ASSERT_TRUE(fresh) << error;
      ASSERT_EQ(*fresh, story);
      for (const std::int32_t probe : {0, at, story.Length() / 2, story.Length()}) {
        std::int32_t start = -1;
        std::int32_t freshStart = -2;
        ASSERT_EQ(story.TextRunAt(probe, &start), fresh->TextRunAt(probe, &freshStart)) << "step " << step;
        ASSERT_EQ(start, freshStart);
        ASSERT_EQ(story.ParagraphAt(probe), fresh->ParagraphAt(probe));
        ASSERT_EQ(story.StyleValueAt(probe), fresh->StyleValueAt(probe));
      }
      ASSERT_EQ(story.AnchoredItems(), fresh->AnchoredItems());
      // The run table kept from before the edit is never the one given after.
      ASSERT_EQ(story.RunTable(), fresh->RunTable()) << "step " << step;
    }
  }
}

// Text inserted in a format of its own leaves the story that inserting it
// and then setting its format does, on stories whose style runs include
// empty runs and neighbours of one format (as a project file may give
// them), with a marker pair among the text runs.
TEST(Story, InsertTextInAFormatLeavesWhatSetFormatWould) {
  for (unsigned seed = 40; seed < 52; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto below = [&](std::uint32_t bound) { return static_cast<std::int32_t>(random() % bound); };
    std::u16string text = u"\u0004x\u0004";
    for (std::int32_t k = below(12); k > 0; --k) text += below(5) == 0 ? u'\r' : u'a';
    std::vector<StyleRun> styles;
    for (std::int32_t left = static_cast<std::int32_t>(text.size()); left > 0 || below(3) == 0;) {
      const std::int32_t length = std::min(left, below(4));
      styles.push_back({static_cast<std::uint16_t>(below(3)), length});
      left -= length;
    }
    std::vector<std::uint16_t> paragraphs(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\r')) + 1);
    Story story = Make(text, styles, {{0, {1, kRunHiddenStart}}, {2, {1, kRunHiddenEnd}}}, paragraphs);
    for (int step = 0; step < 40; ++step) {
      const std::int32_t at = below(static_cast<std::uint32_t>(story.Length()) + 1);
      const std::u16string_view inserted = step % 5 == 0 ? u"p\r" : step % 2 ? u"xyz" : u"q";
      const auto format = static_cast<std::uint16_t>(below(3));
      Story expected = story;
      const bool done = expected.InsertText(at, inserted);
      if (done) expected.SetFormat(at, at + static_cast<std::int32_t>(inserted.size()), format);
      ASSERT_EQ(story.InsertText(at, inserted, format), done) << "step " << step;
      ASSERT_EQ(story.StyleRuns(), expected.StyleRuns()) << "step " << step;
      ASSERT_EQ(story, expected) << "step " << step;
      ASSERT_EQ(story.CheckConsistency(), "") << "step " << step;
    }
  }
  // A story without style runs.
  Story empty = Make(u"", {}, {}, {0});
  ASSERT_TRUE(empty.InsertText(0, u"ab", 2));
  EXPECT_EQ(empty.StyleRuns(), (std::vector<StyleRun>{{2, 2}}));
}

// The gap buffer against a plain vector: inserts larger than the gap (the
// buffer grows with its gap before or after the old one), erases and
// shifts at places that jump both ways, for values and for kept positions.
TEST(GapBuffer, EditsAnywhereMatchAPlainVector) {
  std::mt19937 random(29);
  GapBuffer<std::vector<std::int32_t>> values;
  GapBuffer<std::vector<std::int32_t>, true> positions;
  std::vector<std::int32_t> expected;
  std::vector<std::int32_t> expectedPositions;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t at = random() % (expected.size() + 1);
    const std::size_t count = step % 50 == 0 ? 100 + random() % 400 : 1 + random() % 4;
    switch (random() % 5) {
      case 0:
      case 1: {
        std::vector<std::int32_t> inserted(count);
        for (std::int32_t& value : inserted) value = static_cast<std::int32_t>(random() % 1000);
        values.Insert(at, inserted.begin(), inserted.end());
        positions.Insert(at, inserted.begin(), inserted.end());
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
        expectedPositions.insert(expectedPositions.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                                 inserted.end());
        break;
      }
      case 2: {
        const std::size_t erased = std::min(count, expected.size() - at);
        values.Erase(at, erased);
        positions.Erase(at, erased);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                       expected.begin() + static_cast<std::ptrdiff_t>(at + erased));
        expectedPositions.erase(expectedPositions.begin() + static_cast<std::ptrdiff_t>(at),
                                expectedPositions.begin() + static_cast<std::ptrdiff_t>(at + erased));
        break;
      }
      case 3: {
        // On either side of the gap, after a shift not yet given out.
        if (at == expected.size()) break;
        const auto value = static_cast<std::int32_t>(random() % 1000);
        values.Set(at, value);
        positions.Set(at, value);
        expected[at] = expectedPositions[at] = value;
        break;
      }
      default: {
        const auto delta = static_cast<std::int32_t>(random() % 7) - 3;
        positions.Shift(at, delta);
        for (std::size_t k = at; k < expectedPositions.size(); ++k) expectedPositions[k] += delta;
        break;
      }
    }
    ASSERT_EQ(values.size(), expected.size()) << "step " << step;
    ASSERT_EQ(positions.size(), expectedPositions.size()) << "step " << step;
    const std::size_t from = random() % (expected.size() + 1);
    std::vector<std::int32_t> copied(random() % (expected.size() - from + 1));
    values.CopyOut(from, copied.size(), copied.data());
    ASSERT_TRUE(std::equal(copied.begin(), copied.end(), expected.begin() + static_cast<std::ptrdiff_t>(from)))
        << "step " << step;
    for (std::size_t k = 0; k < expected.size(); k += step % 20 == 0 ? 1 : 97) {
      ASSERT_EQ(values[k], expected[k]) << "step " << step << " value " << k;
      ASSERT_EQ(positions[k], expectedPositions[k]) << "step " << step << " value " << k;
    }
  }
  EXPECT_EQ(values.View(), expected);
  EXPECT_EQ(positions.View(), expectedPositions);

  // Most values erased behind the first, after a shift not yet given out:
  // the whole view gives the gap's room back, and edits go on from it.
  ASSERT_GT(expected.size(), 8u);
  positions.Shift(1, 5);
  for (std::size_t k = 1; k < expectedPositions.size(); ++k) expectedPositions[k] += 5;
  const std::size_t erased = expected.size() - expected.size() / 4;
  values.Erase(1, erased);
  positions.Erase(1, erased);
  expected.erase(expected.begin() + 1, expected.begin() + 1 + static_cast<std::ptrdiff_t>(erased));
  expectedPositions.erase(expectedPositions.begin() + 1,
                          expectedPositions.begin() + 1 + static_cast<std::ptrdiff_t>(erased));
  EXPECT_EQ(values.View(), expected);
  EXPECT_EQ(positions.View(), expectedPositions);
  values.Insert(2, std::size_t{3}, 7);
  positions.Insert(2, std::size_t{3}, 7);
  positions.Shift(1, -2);
  expected.insert(expected.begin() + 2, 3, 7);
  expectedPositions.insert(expectedPositions.begin() + 2, 3, 7);
  for (std::size_t k = 1; k < expectedPositions.size(); ++k) expectedPositions[k] -= 2;
  EXPECT_EQ(values.View(), expected);
  EXPECT_EQ(positions.View(), expectedPositions);
}

// Run look-ups start where the last ones ended: positions asked in walks
// forward and back, near and far, at two places in turn and past the end,
// between edits that leave those places stale or beyond the list (runs of
// no characters included), give the run a search of the whole list gives.
TEST(RunList, LookUpsNearOrFarFromTheLastFindTheRunHoldingThePosition) {
  std::mt19937 random(31);
  std::vector<StyleRun> runs;
  for (int k = 0; k < 300; ++k) runs.push_back({0, static_cast<std::int32_t>(random() % 4)});
  RunList<StyleRun> list(runs);
  const auto expected = [&runs](std::int32_t position) {
    std::int32_t end = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if ((end += runs[k].length) > position) return k;
    }
    return runs.size();
  };
  const auto total = [&runs] {
    std::int32_t sum = 0;
    for (const StyleRun& run : runs) sum += run.length;
    return sum;
  };
  std::int32_t reader = 0;
  std::int32_t writer = 0;
  for (int step = 0; step < 4000; ++step) {
    const std::int32_t length = total();
    switch (step % 9) {
      case 0: {
        const auto at = static_cast<std::size_t>(random() % (runs.size() + 1));
        const StyleRun added{0, static_cast<std::int32_t>(random() % 3)};
        list.InsertRuns(at, std::span<const StyleRun>(&added, 1));
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), added);
        break;
      }
      case 1:
        if (runs.size() > 1) {
          const auto at = static_cast<std::size_t>(random() % runs.size());
          const std::size_t count = std::min<std::size_t>(runs.size() - at, 1 + random() % (step % 50 == 1 ? 200 : 3));
          list.Erase(at, count);
          runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(at),
                     runs.begin() + static_cast<std::ptrdiff_t>(at + count));
        }
        break;
      case 2:
        if (!runs.empty()) {
          const auto at = static_cast<std::size_t>(random() % runs.size());
          list.Grow(at, 1);
          ++runs[at].length;
        }
        break;
      default:
        break;
    }
    // A reader walking forward, a writer behind it, and a place anywhere.
    reader = (reader + static_cast<std::int32_t>(random() % 9)) % (length + 2);
    writer = std::max(0, reader - static_cast<std::int32_t>(random() % 40));
    const auto anywhere = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(length + 3));
    for (const std::int32_t position : {reader, writer, anywhere, writer - 1 < 0 ? 0 : writer - 1, length}) {
      ASSERT_EQ(list.IndexAt(position), expected(position)) << "step " << step << " position " << position;
    }
  }
}

}  // namespace
