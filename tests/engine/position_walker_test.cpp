// The import's position walker: translated text goes in front of the old
// text, which goes at the end; insertions shift only what lies after them;
// objects stay where the translation keeps them and are moved, once, with
// their content and attributes, where it moves them; paragraph ids are never
// doubled; and the host calls of the import on a box's story.
#include <algorithm>
#include <sstream>

#include "Filter/Attrib_DN.h"
#include "Filter/Digger2.h"
#include "Filter/StoryCalls.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DurnoException.h"
#include "engine_fixture.h"
#include "kvl/dn_kvl.h"
#include "story_markers.h"
#include "xtapi/text.h"

namespace {

using engine_tests::EngineTest;
using xthost::model::SpecialRun;
using xthost::model::TextRun;

// Box 1: "ab" CR "cd" CR "ef". Box 2: "ab" CR, box 4 anchored in format 1,
// "cd". Box 3: box 5 anchored in format 1, "ab" CR "cd". Box 6: paragraph id
// 42, "Hello" CR "x" [note] "y". Item 9 is a picture.
// (tests/fixtures/walker.qxp; the integration tests use it too.)
std::string WalkerProject() { return engine_tests::FixtureText("walker.qxp"); }

class PositionWalker : public EngineTest {
 protected:
  Digger& Walk(std::int32_t box, bool registered = true) {
    mapper = std::make_unique<Mapper>();
    if (registered) engine_tests::RegisterStoryMarkers(*mapper, box);
    fixed = std::make_unique<FixedStory>(box, *mapper);
    digger = std::make_unique<Digger>(*fixed);
    return *digger;
  }
  std::int32_t Insert(std::u16string_view text) {
    return digger->InsertTextAtCurrentRun(static_cast<std::int32_t>(text.size()), text.data(), false);
  }
  const xthost::model::Story& StoryOf(std::int32_t box) {
    return project->project.stories.at(project->project.items.at(box).story);
  }
  // The story's object runs, each as its position and item or opcode.
  std::vector<std::pair<std::int32_t, std::int64_t>> Objects(std::int32_t box) {
    std::vector<std::pair<std::int32_t, std::int64_t>> objects;
    for (const SpecialRun& special : StoryOf(box).Specials()) {
      objects.emplace_back(special.position,
                           special.run.item != 0 ? special.run.item : -std::int64_t{special.run.opcode});
    }
    return objects;
  }

  std::unique_ptr<Mapper> mapper;
  std::unique_ptr<FixedStory> fixed;
  std::unique_ptr<Digger> digger;
};

TEST_F(PositionWalker, TranslationReplacesTheOldTextParagraphByParagraph) {
  OpenProject(WalkerProject());
  Digger& walker = Walk(1);
  EXPECT_EQ(walker.Table(), (std::vector<RunPosition>{{kRunOldText, 0, 0, 2},
                                                     {kRunBreak, 13, 2, 3},
                                                     {kRunOldText, 0, 3, 5},
                                                     {kRunBreak, 13, 5, 6},
                                                     {kRunOldText, 0, 6, 8}}));
  const std::uint32_t changes = TextChangeCounter::Value();
  EXPECT_EQ(Insert(u"ABC"), 3);
  EXPECT_EQ(TextChangeCounter::Value(), changes + 1);
  // The entry ahead keeps its offset as read and stands 3 further on.
  EXPECT_EQ(walker.CurrentRunOffset(), 0);
  EXPECT_EQ(walker.currentRunOffset(), 3);
  walker.NextParagraph();
  EXPECT_EQ(walker.CurrentRunEntry(), (RunPosition{kRunOldText, 0, 3, 5}));
  EXPECT_EQ(walker.currentRunOffset(), 6);
  EXPECT_EQ(Insert(u"DE"), 2);
  walker.NextParagraph();
  EXPECT_EQ(Insert(u"F"), 1);
  walker.NextParagraph();
  EXPECT_EQ(walker.CurrentRunEntry(), (RunPosition{kRunTableEnd, 0, 8, 8}));
  EXPECT_EQ(walker.currentRunOffset(), 14);
  EXPECT_EQ(StoryOf(1).Text(), u"ABCab\rDEcd\rFef");
  walker.Finish();
  EXPECT_EQ(StoryOf(1).Text(), u"ABC\rDE\rF");
  EXPECT_EQ(StoryOf(1).Paragraphs().size(), 3u);
  EXPECT_EQ(project->project.Check(), "");
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

TEST_F(PositionWalker, AnObjectTheTranslationKeepsInPlaceStays) {
  OpenProject(WalkerProject());
  Digger& walker = Walk(3);
  EXPECT_TRUE(walker.PlaceObject(0, 1000, true));
  EXPECT_EQ(Insert(u"AB"), 2);
  walker.NextParagraph();
  EXPECT_EQ(Insert(u"CD"), 2);
  walker.Finish();
  EXPECT_EQ(StoryOf(3).Text(), u"\u0005AB\rCD");
  EXPECT_EQ(Objects(3), (std::vector<std::pair<std::int32_t, std::int64_t>>{{0, 5}}));
  EXPECT_EQ(Lines({"copy-text", "change-text"}).size(), 0u);
  // Placed once: a second reference finds nothing new to place.
  EXPECT_TRUE(walker.PlaceObject(0, 1000, false));
  EXPECT_FALSE(walker.PlaceObject(0, 1000, true));
  EXPECT_FALSE(walker.PlaceObject(7, 1000, true));
  EXPECT_EQ(project->project.Check(), "");
}

// The original is copied with its box and format to where the translation
// refers to it and then taken out, through either host call.
class ObjectMoves : public PositionWalker, public testing::WithParamInterface<bool> {};

TEST_P(ObjectMoves, AnObjectMovedAfterTheTranslatedTextEndsUpOnce) {
  OpenProject(WalkerProject());
  SetOptions(GetParam() ? "[Options]\nuseObsoleteCopyText=True\n" : "[Options]\nuseObsoleteCopyText=False\n");
  const xthost::model::Item original = project->project.items.at(4);

  // Box 2: the box stands in the second paragraph; the translation puts it
  // at the end of the first.
  Digger& walker = Walk(2);
  EXPECT_EQ(Insert(u"AB"), 2);
  const std::uint32_t changes = TextChangeCounter::Value();
  EXPECT_TRUE(walker.PlaceObject(0, 1000, true));
  EXPECT_GT(TextChangeCounter::Value(), changes);
  // Entries ahead moved by the copy; the copy stands before the old text.
  EXPECT_EQ(walker.LengthDelta(), 3);
  EXPECT_EQ(walker.currentRunOffset(), 3);
  walker.NextParagraph();
  EXPECT_EQ(Insert(u"CD"), 2);
  walker.Finish();
  EXPECT_EQ(StoryOf(2).Text(), u"AB\u0005\rCD");
  const std::vector<std::int32_t> anchored = StoryOf(2).AnchoredItems();
  ASSERT_EQ(anchored.size(), 1u);
  EXPECT_EQ(project->project.items.count(4), 0u);
  const xthost::model::Item& moved = project->project.items.at(anchored[0]);
  EXPECT_EQ(project->project.stories.at(moved.story).Text(), u"Anchored");
  EXPECT_EQ(moved.bounds, original.bounds);
  EXPECT_EQ(StoryOf(2).StyleValueAt(2), 1);  // the box's own format
  EXPECT_EQ(StoryOf(2).StyleValueAt(1), 0);
  EXPECT_EQ(StoryOf(2).TextRuns()[1], (TextRun{1, xthost::model::kRunObject, 0, anchored[0]}));  // no mark
  EXPECT_EQ(Lines({GetParam() ? "copy-text" : "change-text"}).size(), 1u);

  // Box 3: the box opens the first paragraph, which the translation leaves
  // without it; the second refers to it at its end.
  Digger& second = Walk(3);
  EXPECT_EQ(Insert(u"AB"), 2);
  second.NextParagraph();
  EXPECT_EQ(Insert(u"CD"), 2);
  EXPECT_TRUE(second.PlaceObject(0, 1000, true));
  second.Finish();
  EXPECT_EQ(StoryOf(3).Text(), u"AB\rCD\u0005");
  ASSERT_EQ(StoryOf(3).AnchoredItems().size(), 1u);
  EXPECT_EQ(project->project.stories.at(project->project.items.at(StoryOf(3).AnchoredItems()[0]).story).Text(),
            u"Inline");
  EXPECT_EQ(StoryOf(3).StyleValueAt(5), 1);
  EXPECT_EQ(project->project.items.count(5), 0u);
  EXPECT_EQ(project->project.Check(), "");
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothCopyCalls, ObjectMoves, testing::Bool());

// Box 6's second paragraph is "x" [note] "y". A note's two markers fence
// what stands between them, so they go as one, with their content, where
// the first of their references puts them: whatever order the references
// come in, and whatever the translation writes between them, the note keeps
// its content and the text around it stays outside.
TEST_F(PositionWalker, ANotesMarkersAreNeverPlacedApart) {
  struct Case {
    const char* what;
    // "P" the next paragraph, "O" and "C" the references to the opening and
    // the closing marker, any other word text written.
    const char* script;
    bool refusedCopy;
    const char* placed;  // the answers of the references, in order ('+' or '-')
    std::u16string text;
  };
  const std::u16string id = u"\ufeff      42";
  const Case cases[] = {
      {"text between the references", "P A O B C C2", false, "++", id + u"\rA\u0004note\u0004BC2"},
      {"the closing reference first", "P A C B O C2", false, "++", id + u"\rA\u0004note\u0004BC2"},
      {"no closing reference", "P A O B", false, "+", id + u"\rA\u0004note\u0004B"},
      {"no opening reference", "P A B C", false, "+", id + u"\rAB\u0004note\u0004"},
      {"the note written into an earlier paragraph", "A O B C P C2", false, "++",
       id + u"A\u0004note\u0004B\rC2"},
      {"the note written after the walker passed it", "P A P O B C", false, "++", id + u"\rA\u0004note\u0004B"},
      // The note stays where it stood, whole, and the references say so.
      {"a copy the host refuses", "A O B C P C2", true, "--", id + u"AB\rC2\u0004note\u0004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenProject(WalkerProject());
    SetOptions("[Options]\nuseObsoleteCopyText=True\n");
    if (c.refusedCopy) faults().failingOperations.insert("copy-text");
    Digger& walker = Walk(6);
    std::string placed;
    std::istringstream script(c.script);
    for (std::string word; script >> word;) {
      if (word == "P") {
        walker.NextParagraph();
      } else if (word == "O" || word == "C") {
        placed += walker.PlaceObject(0, word == "O" ? 0 : 1, true) ? '+' : '-';
      } else {
        Insert(std::u16string(word.begin(), word.end()));
      }
    }
    walker.Finish();
    faults().failingOperations.clear();
    EXPECT_EQ(placed, c.placed);
    EXPECT_TRUE(StoryOf(6).Text() == c.text) << testing::PrintToString(StoryOf(6).Text());
    EXPECT_EQ(project->project.Check(), "");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{});
  }
}

TEST_F(PositionWalker, InsertionsShiftOnlyWhatLiesAfterThem) {
  OpenProject(WalkerProject());
  // Box 3: the box is passed and left in place; a unit inserted before it
  // moves it, the old text after it and everything ahead.
  Digger& walker = Walk(3);
  walker.NextParagraph();
  EXPECT_EQ(walker.currentRunOffset(), 4);
  EXPECT_EQ(walker.InsertUnitAt(0, u'Z'), 1);
  EXPECT_EQ(walker.currentRunOffset(), 5);
  // Ahead of the walker, or inside what it passed: refused.
  EXPECT_EQ(walker.InsertUnitAt(6, u'Y'), 0);
  EXPECT_EQ(walker.InsertUnitAt(3, u'Y'), 0);
  EXPECT_EQ(TakeReports().size(), 2u);
  EXPECT_EQ(Insert(u"CD"), 2);
  EXPECT_TRUE(walker.PlaceObject(0, 1000, true));  // copied from its shifted place
  EXPECT_EQ(walker.InsertSpaceAtCurrentRun(), 1);
  walker.Finish();
  EXPECT_EQ(StoryOf(3).Text(), u"Z\rCD\u0005 ");
  EXPECT_EQ(StoryOf(3).AnchoredItems().size(), 1u);
  EXPECT_EQ(project->project.Check(), "");
}

TEST_F(PositionWalker, SpecialCharactersAndNonBreakingText) {
  OpenProject(WalkerProject());
  Digger& walker = Walk(1);
  EXPECT_EQ(walker.InsertSpecialAtCurrentRun(xtapi::kPageCurrentCode, 0), 1);
  EXPECT_EQ(walker.InsertTextAtCurrentRun(2, u"a b", true), 2);
  EXPECT_EQ(walker.currentRunOffset(), 3);
  // A code the host does not know inserts nothing.
  EXPECT_EQ(walker.InsertSpecialAtCurrentRun(0x41, 0), 0);
  walker.Finish();
  const xthost::model::Story& story = StoryOf(1);
  EXPECT_EQ(story.Text(), u"\u0002a \r\r");
  EXPECT_EQ(story.TextRuns()[0], (TextRun{1, xthost::model::kRunPageCurrent, 0, 0}));
  EXPECT_EQ(project->project.charFormats.At(story.StyleValueAt(1)).style & 0x80, 0x80);
  EXPECT_EQ(project->project.charFormats.At(story.StyleValueAt(3)).style & 0x80, 0);
  EXPECT_EQ(project->project.Check(), "");
}

// A container run longer than the walker's chunks, with characters that
// become host codes on both sides of a chunk's end: the text goes in whole,
// each such character as the host's code, the rest as it is.
TEST_F(PositionWalker, ALongRunGoesInWholeWithItsHostCodes) {
  OpenProject(WalkerProject());
  std::u16string source(2600, u'x');
  for (const std::size_t at : {std::size_t{0}, std::size_t{1022}, std::size_t{1023}, std::size_t{2046}}) {
    source[at] = u'\n';  // a soft return: host code 7
  }
  source[1500] = u'\u00A0';  // a non-breaking space: a space kept from breaking
  source[2599] = u'\u00E9';  // a letter that is no host code
  {
    Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\long.kvr");
    book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1)->PutUnicodes(
        source.c_str(), static_cast<std::uint32_t>(source.size() * sizeof(char16_t)), -1);
    book->Close();
  }
  Ref<DN_KVL::Import::IRun> run =
      DN_KVL::Import::OpenBookFile("C:\\long.kvr")->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  Digger& walker = Walk(1);
  Attribs attribs(Attribs::kImportMode, nullptr, StoryInfo(1).story);
  ASSERT_TRUE(walker.InsertRun(run, attribs, true, nullptr, nullptr));
  walker.Finish();
  std::u16string expected = source;
  std::replace(expected.begin(), expected.end(), u'\n', u'\u0007');
  expected[1500] = u' ';
  EXPECT_TRUE(StoryOf(1).Text() == expected + u"\r\r");
  EXPECT_EQ(project->project.charFormats.At(StoryOf(1).StyleValueAt(1500)).style & 0x80, 0x80);
  EXPECT_EQ(project->project.charFormats.At(StoryOf(1).StyleValueAt(1501)).style & 0x80, 0);
  EXPECT_EQ(project->project.Check(), "");
}

// Box 6: the paragraph id and the marker pair share number 0, as the analysis
// numbers them; registered or not, with a new id written or not, the first
// paragraph holds one id, at its beginning.
class ParagraphIds : public PositionWalker, public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ParagraphIds, AParagraphHoldsOneIdAndMarkersKeepTheirPlaces) {
  const auto [registered, newId] = GetParam();
  OpenProject(WalkerProject());
  Digger& walker = Walk(6, registered);
  if (newId) {
    EXPECT_EQ(walker.InsertOpcodeAtCurrentRun(xtapi::kParagraphIdOpcode, u"      42"), 9);
  }
  Insert(u"Bonjour");
  walker.NextParagraph();
  Insert(u"X");
  if (registered) {
    EXPECT_TRUE(walker.PlaceObject(0, 0, true));
    EXPECT_TRUE(walker.PlaceObject(0, 1, true));
  }
  Insert(u"NOTE");
  Insert(u"Y");
  walker.NextParagraph();
  walker.Finish();
  const std::u16string id = u"\ufeff      42";
  // The pair keeps the hidden content it fences; unregistered markers are
  // old text like any other.
  EXPECT_EQ(StoryOf(6).Text(), id + (registered ? u"Bonjour\rX\u0004note\u0004NOTEY" : u"Bonjour\rXNOTEY"));
  const auto objects = Objects(6);
  EXPECT_EQ(objects.front(), (std::pair<std::int32_t, std::int64_t>{0, -136}));
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(), [](const auto& object) { return object.second == -136; }), 1);
  EXPECT_EQ(project->project.Check(), "");
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(RegisteredAndNew, ParagraphIds, testing::Combine(testing::Bool(), testing::Bool()));

TEST_F(PositionWalker, ARefusedCopyLeavesTheObjectWhereItWas) {
  OpenProject(WalkerProject());
  SetOptions("[Options]\nuseObsoleteCopyText=True\n");
  faults().failingOperations.insert("copy-text");
  Digger& walker = Walk(2);
  Insert(u"AB");
  EXPECT_FALSE(walker.PlaceObject(0, 1000, true));
  walker.NextParagraph();
  Insert(u"CD");
  walker.Finish();
  // Where the walker found it, after the translated text of its paragraph.
  EXPECT_EQ(StoryOf(2).Text(), u"AB\rCD\u0005");
  ASSERT_EQ(StoryOf(2).TextRuns().size(), 2u);
  EXPECT_EQ(StoryOf(2).TextRuns()[1], (TextRun{1, xthost::model::kRunObject, 0, 4}));  // unmarked
  EXPECT_EQ(project->project.Check(), "");
}

TEST_F(PositionWalker, ARefusedInsertionChangesNothing) {
  OpenProject(WalkerProject());
  Digger& walker = Walk(1);
  faults().failingOperations.insert("insert-text");
  const std::uint32_t changes = TextChangeCounter::Value();
  EXPECT_EQ(Insert(u"AB"), 0);
  EXPECT_EQ(walker.InsertSpaceAtCurrentRun(), 0);
  EXPECT_EQ(TextChangeCounter::Value(), changes);
  EXPECT_EQ(walker.LengthDelta(), 0);
  faults().failingOperations.clear();
  // Passing the old text moves the walker by its length.
  EXPECT_EQ(walker.PassMarkedRuns(), 2);
  EXPECT_EQ(walker.PassMarkedRuns(), 0);  // a break is no old text
  EXPECT_EQ(Insert(u"X"), 1);
  walker.Finish();
  EXPECT_EQ(StoryOf(1).Text(), u"X\r\r");
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

TEST_F(PositionWalker, AWalkLeftByAnExceptionDeletesNothing) {
  OpenProject(WalkerProject());
  Mapper analysis;
  const FixedStory story(1, analysis);
  try {
    Digger walker(story);
    walker.InsertTextAtCurrentRun(2, u"AB", false);
    throw DurnoException(kErrStackCorrupt);
  } catch (const DurnoException&) {
  }
  EXPECT_EQ(StoryOf(1).Text(), u"ABab\rcd\ref");
}

TEST_F(PositionWalker, HostCallsOnABoxStoryAndAStoryText) {
  OpenProject(WalkerProject());
  EXPECT_EQ((BoxStoryCall<xtapi::xtyg::DeleteText>(9, 0, 1)), xtapi::kParamError);
  EXPECT_EQ((BoxStoryCall<xtapi::xtyg::DeleteText>(1, 0, 1)), xtapi::kNoError);
  const StoryInfo info(1);
  EXPECT_EQ((StoryTextCall<xtapi::xtyg::InsertText>(info.story, 0, u"XY", 2, 0)), xtapi::kNoError);
  EXPECT_EQ(StoryOf(1).Text(), u"XYb\rcd\ref");
  Ref<DN_KVL::Import::IRun> run;
  Digger::ReleaseMultibyteRun(run);
  EXPECT_FALSE(run);
}

}  // namespace
