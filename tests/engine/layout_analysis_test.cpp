// The layout analysis at its edges: anchored items the host cannot give,
// groups on the page and anchored in text, nesting too deep to follow, host
// calls that fail, boxes whose tags cannot be taken off, insertion points
// that cannot be set, a view left on a master page; and the import's working
// box over what a project holds.
#include <algorithm>
#include <map>

#include "Filter/DurnoBox.h"
#include "Filter/Filter_DN.h"
#include "Filter/FixedStory.h"
#include "Filter/Mapper.h"
#include "Mixer/HostSequences.h"
#include "QAPI/TextChangeCounter.h"
#include "engine_fixture.h"
#include "project_json.h"
#include "xtapi/documents.h"

namespace {

using engine_tests::EngineTest;
using host_access::ReportLogCapture;
using testing_support::ProjectJson;
using testing_support::StoryJson;
using testing_support::TextBoxJson;

class Analysis : public EngineTest {
 protected:
  // The story number a box carries, -9 for none.
  std::int32_t Number(std::int32_t box) {
    std::int32_t number = -9;
    GetStoryIndex(box, number);
    return number;
  }
  std::size_t Count(const std::vector<std::string>& reports, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(reports.begin(), reports.end(), [&](const std::string& r) { return r.find(text) == 0; }));
  }
  // Boxes 1 and 2: hidden "one" or `second` at 1-5, an anchored box at 8
  // whose story has no visible character; the second story ends in a
  // paragraph id at 11.
  void OpenMarkedStories(const std::string& second = "two") {
    const auto story = [](int id, const std::string& hidden, int anchored, const std::string& more) {
      const std::string specials = R"([{"at": 1, "kind": "hiddenStart"}, {"at": 5, "kind": "hiddenEnd"},)"
                                   R"( {"at": 8, "kind": "object", "item": )" +
                                   std::to_string(anchored) + "}" + more + "]";
      const std::string text = "a\\u0004" + hidden + "\\u0004 b\\u0005 c";
      return StoryJson(id, text + (more.empty() ? "" : "\\ufeff      42"), more.empty() ? 11 : 20, 0, specials);
    };
    const std::string stories = story(1, "one", 4, "") + "," +
                                story(2, second, 8, R"(, {"at": 11, "kind": "opcode", "opcode": 136, "length": 9})") +
                                "," + StoryJson(4, " ", 1) + "," + StoryJson(8, " ", 1);
    const std::string items = TextBoxJson(1, 1, 20) + "," + TextBoxJson(2, 2, 80) + "," +
                              TextBoxJson(4, 4, 0, "", 10) + "," + TextBoxJson(8, 8, 0, "", 10);
    OpenProject(ProjectJson(stories, items, "1, 2"));
  }
};

// Runs that the host calls anchored items but that hold none are counted and
// logged, from the fifth on also reported; opcodes stored in the text (a
// paragraph id) are no anchored items at all.
TEST_F(Analysis, AnchoredItemsTheHostCannotGiveAreCounted) {
  std::string specials = R"([{"at": 0, "kind": "opcode", "opcode": 136, "length": 9})";
  for (int k = 0; k < 6; ++k)
    specials += R"(, {"at": )" + std::to_string(10 + k) + R"(, "kind": "opcode", "opcode": 1})";
  specials += "]";
  OpenProject(ProjectJson(StoryJson(1, "\\ufeff       7 xxxxxx words", 22, 0, specials), TextBoxJson(1, 1, 20), "1"));
  TakeReports();
  ReportLogCapture log;
  Mapper mapper;
  EXPECT_EQ(mapper.Analyse(), 1);
  std::string expected;
  for (int k = 0; k < 6; ++k) {
    expected += "#######AnchBox is not AnchBox######, lives remain: " + std::to_string(k) +
                "\nstart=" + std::to_string(10 + k) + "    Story size=22\n";
  }
  EXPECT_EQ(log.Text().substr(log.Text().find("#######")), expected);
  EXPECT_EQ(Count(TakeReports(), "\n Error 1014"), 2u);
}

// A group's text boxes are numbered from its last member to its first, a
// nested group's in its place: anchored in text before their holder, on a
// page like the page's other boxes.
TEST_F(Analysis, GroupsAreWalkedFromTheirLastMember) {
  const std::string stories = StoryJson(1, "Holder \\u0005", 8, 0, R"([{"at": 7, "kind": "object", "item": 10}])") +
                              "," + StoryJson(11, "Eleven", 6) + "," + StoryJson(12, "Twelve", 6) + "," +
                              StoryJson(13, "Thirteen", 8) + "," + StoryJson(21, "One", 3) + "," +
                              StoryJson(22, "Two", 3);
  const std::string items = TextBoxJson(1, 1, 20) +
                            R"(, {"id": 10, "kind": "group", "bounds": [0, 0, 60, 80], "members": [11, 14]},
      {"id": 14, "kind": "group", "bounds": [0, 0, 60, 80], "members": [12, 13]},)" +
                            TextBoxJson(11, 11, 0) + "," + TextBoxJson(12, 12, 0) + "," + TextBoxJson(13, 13, 0) +
                            R"(, {"id": 20, "kind": "group", "bounds": [100, 36, 200, 336], "members": [21, 22]},)" +
                            TextBoxJson(21, 21, 100) + "," + TextBoxJson(22, 22, 150);
  OpenProject(ProjectJson(stories, items, "1, 20"));
  Mapper mapper;
  EXPECT_EQ(mapper.Analyse(), 6);
  EXPECT_EQ(Number(13), 0);
  EXPECT_EQ(Number(12), 1);
  EXPECT_EQ(Number(11), 2);
  EXPECT_EQ(Number(1), 3);
  EXPECT_EQ(Number(22), 4);
  EXPECT_EQ(Number(21), 5);
  // The anchored group has no number of its own.
  EXPECT_EQ(mapper.mAnchoredItems, (std::list<std::int32_t>{10}));
}

// Boxes anchored in boxes anchored in boxes: below 1000 levels the analysis
// stops following them, logs it, and numbers what it has seen.
TEST_F(Analysis, NestingTooDeepIsNotFollowed) {
  constexpr int kLevels = 1003;
  std::string stories;
  std::string items;
  for (int k = 1; k <= kLevels; ++k) {
    const bool last = k == kLevels;
    const std::string anchor = last ? "" : R"([{"at": 5, "kind": "object", "item": )" + std::to_string(k + 1) + "}]";
    stories += (k > 1 ? "," : "") + StoryJson(k, last ? "Level" : "Level\\u0005", last ? 5 : 6, 0, anchor);
    items += (k > 1 ? "," : "") + TextBoxJson(k, k, 0);
  }
  OpenProject(ProjectJson(stories, items, "1"));
  ReportLogCapture log;
  Mapper mapper;
  EXPECT_EQ(mapper.Analyse(), 1002);
  EXPECT_NE(log.Text().find("#######stack overflows soon########\n"), std::string::npos);
  EXPECT_EQ(Number(1), 1001);
  EXPECT_EQ(Number(kLevels - 1), 0);
  EXPECT_EQ(Number(kLevels), -9);  // never reached
}

// A story gets no number when it shows no visible character or is a filler
// line: 20 or more of one character, or of one pair, white space between
// them allowed, over all its style runs. Text the host cannot read counts
// as none.
TEST_F(Analysis, FillerLinesAndEmptyStoriesGetNoNumber) {
  const struct {
    const char* text;
    const char* runs;  // style runs: [format, units]...
    bool numbered;
  } cases[] = {
      {"Words", "[0, 5]", true},
      {"xxxxxxxxxxxxxxxxxxxx", "[0, 20]", false},
      {"xxxxxxxxxxxxxxxxxxx", "[0, 19]", true},
      {"ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab", "[0, 59]", false},
      {"xxxxxxxxxxxxxxxxxxxx", "[0, 10], [1, 10]", false},
      {"xxxxxxxxxxxxxxxxxxxy", "[0, 10], [1, 10]", true},
      {"   ", "[0, 3]", false},
  };
  std::string stories;
  std::string items;
  std::string onPage;
  for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
    const std::string comma = k == 1 ? "" : ",";
    stories += comma + R"({"id": )" + std::to_string(k) + R"(, "text": ")" + cases[k - 1].text +
               R"(", "styleRuns": [)" + cases[k - 1].runs + R"(], "paragraphs": [0]})";
    items += comma + TextBoxJson(k, k, 20 + 60 * k);
    onPage += comma + std::to_string(k);
  }
  for (const bool readable : {true, false}) {
    OpenProject(ProjectJson(stories, items, onPage));
    if (!readable) faults().failingOperations.insert("read-text");
    Mapper mapper;
    mapper.Analyse();
    faults().failingOperations.clear();
    for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
      EXPECT_EQ(Number(k) >= 0, readable && cases[k - 1].numbered) << cases[k - 1].text << " " << readable;
    }
  }
}

// A host whose view cannot be moved: each step that needs it gives up, with
// its failure traced when testMode asks for it, and the analysis gives 0.
TEST_F(Analysis, AViewThatCannotMoveEndsTheAnalysis) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5), TextBoxJson(1, 1, 20), "1"));
  SetOptions("[Options]\ntestMode=1\n");
  faults().failingOperations.insert("view-goto-master");
  ReportLogCapture log;
  Mapper mapper;
  EXPECT_EQ(mapper.Analyse(), 0);
  for (const char* place : {"Mapper::UnInstall()", "Mapper::FindBoxFromUnusedMP()", "Mapper::Connect()"}) {
    EXPECT_NE(log.Text().find(place), std::string::npos) << place << log.Text();
  }
  EXPECT_NE(log.Text().find("API_FAILURE<RETURN_VALUE>:\tMapper["), std::string::npos);
  EXPECT_EQ(Number(1), 0);  // numbered before the connection failed
}

// A tag that cannot be taken off does not keep the clean-up going forever;
// a layout without a story to number connects to nothing.
TEST_F(Analysis, CleanUpThatCannotRemoveTagsEnds) {
  OpenProject(ProjectJson(StoryJson(1, "", 0), TextBoxJson(1, 1, 20, R"(, "data": {"0x09414B42": "ACAC"})"), "1"));
  faults().failingOperations.insert("set-item-data");
  TakeReports();
  Mapper mapper;
  mapper.UnInstall();
  EXPECT_EQ(Count(TakeReports(), "\n QuarkInternalError line Mapper"), 1u);
  EXPECT_EQ(ItemData(1, LinkedMarkerTag), (std::vector<std::uint8_t>{0xAC, 0xAC}));
  faults().failingOperations.clear();
  EXPECT_EQ(mapper.Analyse(), 0);
  EXPECT_EQ(ItemData(1, LinkedMarkerTag), std::vector<std::uint8_t>{});
}

// Every numbered story gets its insertion point at its beginning; a box
// that cannot be made current is logged.
TEST_F(Analysis, InsertionPointsGoToTheBeginningOfEachStory) {
  OpenProject(ProjectJson(StoryJson(1, "First", 5) + "," + StoryJson(2, "Second", 6),
                          TextBoxJson(1, 1, 20) + "," + TextBoxJson(2, 2, 80), "1, 2"));
  project->selections[1] = {2, 4};
  project->selections[2] = {3, 3};
  Mapper mapper;
  mapper.LinkBox(1, 0);
  mapper.LinkBox(2, 1);
  mapper.SetCurBox();
  EXPECT_EQ(project->selections[1], (xthost::model::Selection{0, 0}));
  EXPECT_EQ(project->selections[2], (xthost::model::Selection{0, 0}));

  project->selections[2] = {1, 1};
  faults().failingOperations.insert("set-current-box");
  ReportLogCapture log;
  mapper.SetCurBox();
  EXPECT_NE(log.Text().find("Unable to set curbox(2),   storyID=1\n"), std::string::npos) << log.Text();
}

// A view left on a master page is taken back to the pages, with error 1013.
TEST_F(Analysis, AViewOnAMasterPageIsTakenBack) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5), TextBoxJson(1, 1, 20), "1"));
  project->views[0].masterPage = 2;
  TakeReports();
  Mapper mapper;
  mapper.MasterPatch();
  EXPECT_EQ(project->views[0].masterPage, 0);
  EXPECT_EQ(Count(TakeReports(), "\n Error 1013"), 1u);
  mapper.MasterPatch();
  EXPECT_TRUE(TakeReports().empty());
}

// The hidden-content register after the connection: anchored items that
// are no stories of their own are numbered after the stories, those of every
// story before any marker; then the marker pairs in story order; an opcode
// stored in the text shares the number that comes next. A pair met in both
// stories keeps the number of the first story's.
struct MarkerNumbers {
  std::string second;
  // Of story 0's pair, story 1's pair and box 2's paragraph id.
  std::int32_t first, next, id;
};

class MarkerNumbering : public Analysis, public testing::WithParamInterface<MarkerNumbers> {};

TEST_P(MarkerNumbering, AnchoredItemsOfEveryStoryAreNumberedBeforeAnyMarker) {
  const MarkerNumbers& c = GetParam();
  OpenMarkedStories(c.second);
  Mapper mapper;
  ASSERT_EQ(mapper.Analyse(), 2);
  const auto numbers = [&mapper](std::int32_t box) {
    std::map<std::int32_t, std::int32_t> found;
    StoryText text(box);
    StoryText::RunCursor cursor;
    for (cursor.Begin(text); cursor.HasMore(); cursor.Next()) {
      if (cursor.Current() != 0) found[cursor.position] = mapper.StoryHiddenRecord(cursor).number;
    }
    return found;
  };
  ASSERT_EQ(Number(1) + Number(2), 1);
  for (const std::int32_t box : {1, 2}) {
    const std::int32_t story = Number(box);
    const std::int32_t pair = story == 0 ? c.first : c.next;
    std::map<std::int32_t, std::int32_t> expected = {{1, pair}, {5, pair}, {8, 2 + story}};
    if (box == 2) expected[11] = c.id;
    EXPECT_EQ(numbers(box), expected) << "box " << box;
  }
  EXPECT_EQ(mapper.mNumberLimit, 4);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MarkerNumbering,
                         testing::Values(MarkerNumbers{"two", 4, 5, 6}, MarkerNumbers{"one", 4, 4, 5}),
                         [](const testing::TestParamInfo<MarkerNumbers>& info) { return info.param.second; });

// The import keeps what its connection read of each story and builds a
// story's fixed items from it while the story reads as it did: the items
// come out as a connection that keeps nothing reads them, also after another
// story changed and after the story's own change put a marker of the same
// kind where another stood.
TEST_F(Analysis, TheImportsFixedItemsAreWhatAFreshReadGives) {
  OpenMarkedStories();
  ASSERT_EQ(Mapper().Analyse(), 2);
  Mapper kept;
  kept.mHidden->KeepPlacesByContent();
  ASSERT_TRUE(kept.Connect());
  Mapper fresh;
  fresh.mHidden->KeepNoPlaces();
  ASSERT_TRUE(fresh.Connect());
  const auto segments = [](std::int32_t box, const Mapper& mapper) {
    const FixedStory story(box, mapper);
    return std::vector<FixedSegment>(story.begin(), story.end());
  };
  const auto fixedItems = [&](std::int32_t box) {
    const std::vector<FixedSegment> found = segments(box, kept);
    return std::count_if(found.begin(), found.end(), [](const FixedSegment& s) { return s.id >= 0; });
  };
  EXPECT_EQ(fixedItems(1), 3);
  EXPECT_EQ(fixedItems(2), 4);
  for (const std::int32_t box : {1, 2}) EXPECT_EQ(segments(box, kept), segments(box, fresh)) << "box " << box;
  const auto insert = [](std::int32_t box, std::u16string_view text) {
    StoryText story(box);
    ASSERT_EQ(InsertStoryText(story.TextRef(), 0, text.data(), static_cast<std::int32_t>(text.size()), 0), 0);
    TextChangeCounter::Bump(0);
  };
  insert(1, u"Q");
  EXPECT_EQ(segments(2, kept), segments(2, fresh));
  EXPECT_EQ(segments(1, kept), segments(1, fresh));
  // The anchored box moves to 11, where the paragraph id began.
  insert(2, u"QQQ");
  EXPECT_EQ(segments(2, kept), segments(2, fresh));
  EXPECT_EQ(fixedItems(2), 4);
}

// The import's working box: box -2 of two units a sample, else box -1 of
// one; none at all leaves nothing to copy.
TEST_F(Analysis, TheImportsWorkingBoxIsWhatTheProjectHolds) {
  const std::string stories = StoryJson(1, "Words", 5) + "," + StoryJson(2, "abcd", 4) + "," + StoryJson(3, "", 0);
  const std::string items = TextBoxJson(1, 1, 20, R"(, "data": {"0x08414B42": "00000000"})") + "," +
                            TextBoxJson(2, 2, 80, R"(, "data": {"0x08414B42": "FFFFFFFF"})") + "," +
                            TextBoxJson(3, 3, 140);
  OpenProject(ProjectJson(stories, items, "1, 2, 3"));
  Mapper mapper;
  ASSERT_TRUE(mapper.Connect());
  auto* const imported = dynamic_cast<DurnoBoxImp*>(mapper.mPrivateBox.get());
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Box(), 2);
  EXPECT_EQ(imported->UnitsPerSample(), 1);
  EXPECT_EQ(imported->SampleCount(), 4);
  EXPECT_EQ(imported->CopyProbe(2, 3, 0), 1);
  EXPECT_EQ(project->project.FindStory(3)->Text(), u"c");
  EXPECT_EQ(imported->CopyProbe(4, 3, 0), 0);

  project->project.RemoveItemData(2, StoryIndexTag);
  Mapper without;
  ASSERT_TRUE(without.Connect());
  ASSERT_NE(without.mPrivateBox, nullptr);
  EXPECT_EQ(without.mPrivateBox->CopyProbe(0, 3, 0), 0);
  EXPECT_EQ(without.PrivateId(0), -1);
}

// Working boxes the host will not make: the half of the pair that was made
// is taken back, the failure reported once, and the analysis goes on
// without samples.
TEST_F(Analysis, WorkingBoxesThatCannotBeMadeAreDoneWithout) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5), TextBoxJson(1, 1, 20), "1"));
  faults().scriptedResults["create-box"] = {0, xtapi::kParamError};
  TakeReports();
  Mapper mapper;
  EXPECT_EQ(mapper.Analyse(), 1);
  EXPECT_EQ(Number(1), 0);
  EXPECT_EQ(Count(TakeReports(), "\n QuarkInternalError line DurnoBox"), 1u);
  EXPECT_EQ(project->project.items.size(), 1u);
  EXPECT_EQ(mapper.PrivateId(0), -1);
  EXPECT_EQ(project->project.Check(), "");
}

}  // namespace
