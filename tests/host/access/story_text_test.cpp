// The story-text cursor over the host's stories: steps that end where a
// style run or a text run ends, attribute fetches once for each style value
// while the text is unchanged (none for a walk of the runs alone), staleness after a text change, damaged run
// tables, and deleting a list of ranges from the front and from the back.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Mixer/StoryOps.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DebugReport.h"
#include "access_fixture.h"
#include "xtapi/text.h"

namespace {

using host_access::HostAccessTest;

// Story 1: "abcd", the current page number, "fghij"; two style runs of the
// same value, then a bold one. Story 2 is empty, story 3 sixteen letters.
constexpr const char* kCursorProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}, {"font": 1, "size": 12, "style": ["bold"], "colour": 1}],
  "paragraphFormats": [{}],
  "styleSheets": [],
  "stories": [
    {"id": 1, "text": "abcd\u0002fghij", "styleRuns": [[0, 3], [0, 2], [1, 5]], "paragraphs": [0],
     "specials": [{"at": 4, "kind": "pageCurrent"}]},
    {"id": 2, "text": "", "styleRuns": [[0, 0]], "paragraphs": [0]},
    {"id": 3, "text": "0123456789abcdef", "styleRuns": [[0, 16]], "paragraphs": [0]}
  ],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 100, 100], "story": 1},
            {"id": 2, "kind": "text", "bounds": [0, 0, 100, 100], "story": 2},
            {"id": 3, "kind": "text", "bounds": [0, 0, 100, 100], "story": 3}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1, 2, 3]}]}]
})";
constexpr const char* kCursorPath = "C:\\Jobs\\cursor.qxp";

struct Step {
  std::int32_t position;
  std::int32_t end;
  std::uint16_t currentChar;
  std::int32_t flags;
  bool inOrder;
  bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
  *out << "{" << step.position << ", " << step.end << ", " << step.currentChar << ", " << step.flags << ", "
       << step.inOrder << "}";
}

// With `attributes` false the walk reads the runs alone (BeginRuns).
std::vector<Step> Walk(StoryText& story, bool attributes = true) {
  std::vector<Step> steps;
  StoryText::RunCursor cursor;
  for (attributes ? cursor.Begin(story) : cursor.BeginRuns(story); cursor.HasMore(); cursor.Next()) {
    steps.push_back({cursor.position, cursor.RunEnd(), cursor.CurrentChar(), cursor.Current(), cursor.RunsInOrder()});
    if (steps.size() > 10000) break;  // a cursor that does not move on
  }
  return steps;
}

// Host entries that count story-information queries and can damage what the
// host reports.
struct Damage {
  int storyInfoCalls = 0;
  bool negativeLength = false;
  bool noStyleRuns = false;
  bool shortStyleRuns = false;
  bool overlongTextCount = false;
  // In place of the style runs the host gives, when not empty.
  std::vector<xtapi::XTRunEntry> styleEntries;
};
Damage damage;
xtapi::xtyg::GetStoryInfo::Fn realStoryInfo = nullptr;
xtapi::xtyg::GetStyleRuns::Fn realStyleRuns = nullptr;
xtapi::xtyg::GetTextRuns::Fn realTextRuns = nullptr;

xtapi::XTStatus CountedStoryInfo(std::int32_t box, std::uint32_t* story, std::int32_t* length, std::int32_t* first,
                                 std::int32_t* second) {
  ++damage.storyInfoCalls;
  const xtapi::XTStatus status = realStoryInfo(box, story, length, first, second);
  if (damage.negativeLength) *length = -5;
  return status;
}

xtapi::XTStatus DamagedStyleRuns(std::uint32_t story, std::uint32_t handle, std::uint32_t* count) {
  const xtapi::XTStatus status = realStyleRuns(story, handle, count);
  if (damage.noStyleRuns) *count = 0;
  if (damage.shortStyleRuns) {
    std::vector<std::uint8_t>& bytes = *xthost::Host::Current()->State().objects.handles.Find(handle);
    const xtapi::XTRunEntry entry{0, 2};
    std::memcpy(bytes.data(), &entry, sizeof entry);
    *count = 1;
  }
  if (!damage.styleEntries.empty()) {
    std::vector<std::uint8_t>& bytes = *xthost::Host::Current()->State().objects.handles.Find(handle);
    bytes.resize(damage.styleEntries.size() * sizeof(xtapi::XTRunEntry));
    std::memcpy(bytes.data(), damage.styleEntries.data(), bytes.size());
    *count = static_cast<std::uint32_t>(damage.styleEntries.size());
  }
  return status;
}

xtapi::XTStatus DamagedTextRuns(std::uint32_t story, std::uint32_t handle, std::uint32_t* count) {
  const xtapi::XTStatus status = realTextRuns(story, handle, count);
  if (damage.overlongTextCount) *count = 1000;
  return status;
}

class StoryTexts : public HostAccessTest {
 protected:
  void SetUp() override {
    damage = {};
    realStoryInfo = HostEntryOf<xtapi::xtyg::GetStoryInfo>();
    realStyleRuns = HostEntryOf<xtapi::xtyg::GetStyleRuns>();
    realTextRuns = HostEntryOf<xtapi::xtyg::GetTextRuns>();
    ReplaceEntry<xtapi::xtyg::GetStoryInfo>(&CountedStoryInfo);
    ReplaceEntry<xtapi::xtyg::GetStyleRuns>(&DamagedStyleRuns);
    ReplaceEntry<xtapi::xtyg::GetTextRuns>(&DamagedTextRuns);
    Start();
    WriteProject(kCursorPath, kCursorProject);
    OpenInHost(kCursorPath);
    host().GetJournal().Clear();
    previousSink_ = SetDebugTraceSink([this](const DebugReport& report) { reports.push_back(report.text); });
  }
  void TearDown() override { SetDebugTraceSink(previousSink_); }

  xthost::model::Story& ModelStory(std::int32_t id) { return *state().documents.Front()->project.FindStory(id); }

  std::vector<std::string> reports;

 private:
  DebugTraceSink previousSink_;
};

TEST_F(StoryTexts, StepsEndWhereAStyleRunOrATextRunEnds) {
  StoryText story(1);
  EXPECT_EQ(std::string(story.Text()),
            "abcd\x02"
            "fghij");
  // The same style value on both sides of 3 fetches nothing there; the
  // bold run is fetched once.
  EXPECT_EQ(Walk(story),
            (std::vector<Step>{{0, 3, 0, 0, true}, {3, 4, 0, 0, false}, {4, 5, 0, 6, true}, {5, 10, 1, 0, true}}));
  EXPECT_EQ(Lines({"run-attributes"}), (std::vector<std::string>{"run-attributes 0", "run-attributes 1"}));
  // A walk of the runs alone takes the same steps and asks for no attributes.
  host().GetJournal().Clear();
  StoryText runsOnly(1);
  EXPECT_EQ(Walk(runsOnly, false), Walk(story));
  EXPECT_TRUE(Lines({"run-attributes"}).empty());

  StoryText::RunCursor cursor;
  cursor.Begin(story);
  EXPECT_EQ(int{cursor.attributes.fontId}, 1);
  EXPECT_EQ(std::int32_t{cursor.attributes.size}, 12 << 16);
  EXPECT_EQ(int{cursor.attributes.style}, 0);
  while (cursor.HasMore() && cursor.position < 5) cursor.Next();
  EXPECT_EQ(int{cursor.attributes.style}, 1);  // bold
  EXPECT_EQ(cursor.runValue, 1);
  std::uint16_t value = 0;
  xtapi::XTTextRunRec record{};
  cursor.RunValueAt(record, &value);
  EXPECT_EQ(value, 1);

  // An empty story has no step at all.
  StoryText empty(2);
  EXPECT_EQ(std::string(empty.Text()), "");
  EXPECT_TRUE(Walk(empty).empty());
  EXPECT_EQ(StoryTextOrEmptyMark(2), kEmptyStoryMark);
  EXPECT_EQ(StoryTextOrEmptyMark(0), kEmptyStoryMark);
  EXPECT_EQ(StoryTextOrEmptyMark(3), "0123456789abcdef");
  EXPECT_TRUE(reports.empty());
  ExpectNoHostObjectsLeft();
}

TEST_F(StoryTexts, WalksASampleStoryWithItsObjectsAndMarkers) {
  CopySample("two-layouts.qxp", "C:\\Jobs\\two-layouts.qxp");
  const xthost::model::OpenProject& open = OpenInHost("C:\\Jobs\\two-layouts.qxp");
  const xthost::model::Story& model = *open.project.FindStory(1);
  host().GetJournal().Clear();
  StoryText story(1);
  std::string text;
  std::map<std::int32_t, std::int32_t> kinds;  // flag words of the special runs, by position
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    text.append(story.Text() + cursor.position, story.Text() + cursor.RunEnd());
    EXPECT_EQ(cursor.CurrentChar(), model.StyleValueAt(cursor.position)) << cursor.position;
    if (cursor.Current() != 0) kinds[cursor.position] = cursor.Current();
  }
  EXPECT_EQ(text.size(), model.Text().size());
  EXPECT_EQ(text, std::string(story.Text()));
  EXPECT_EQ(kinds, (std::map<std::int32_t, std::int32_t>{{157, 1}, {176, 0x40}, {198, 0x20}}));
  // Each style value is asked for once, however many runs have it.
  std::set<std::uint16_t> values;
  for (const auto& run : model.StyleRuns()) values.insert(run.format);
  EXPECT_EQ(Lines({"run-attributes"}).size(), values.size());
}

TEST_F(StoryTexts, AStaleStoryIsAskedAgainOnceBeforeItsNextHostCall) {
  state().textMode = 2;
  StoryText story(1);
  EXPECT_EQ(state().textMode, 1);  // a new snapshot leaves the host in text mode 1
  StoryText::RunCursor cursor;
  cursor.Begin(story);
  cursor.Current();
  const int asked = damage.storyInfoCalls;
  EXPECT_EQ(asked, 1);  // once, at construction

  state().textMode = 2;
  ASSERT_TRUE(TextChangeCounter::Bump(0));
  EXPECT_EQ(Lines({"text-changed"}), std::vector<std::string>{"text-changed 0"});
  EXPECT_TRUE(story.IsStale());
  cursor.Current();
  cursor.Current();
  cursor.Next();
  EXPECT_EQ(damage.storyInfoCalls, asked + 1);
  EXPECT_FALSE(story.IsStale());
  EXPECT_EQ(state().textMode, 2);  // a refresh puts the mode back
  // The snapshot fields keep what the construction saw.
  ModelStory(1).InsertText(0, u"xyz");
  TextChangeCounter::Bump(0);
  story.Refresh();
  EXPECT_EQ(story.length, 13);
  EXPECT_EQ(story.snapshotLength, 10);
}

TEST_F(StoryTexts, DamagedRunTablesNeverReadOutOfBounds) {
  damage.noStyleRuns = true;
  StoryText unstyled(1);
  EXPECT_TRUE(unstyled.StyleRuns().Empty());
  std::vector<Step> steps = Walk(unstyled);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps.back().end, 10);
  EXPECT_TRUE(Lines({"run-attributes"}).empty());

  damage = {};
  damage.shortStyleRuns = true;  // the style runs cover 2 of 10 characters
  StoryText shortStyles(1);
  steps = Walk(shortStyles);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().end, 2);
  EXPECT_EQ(steps.back().end, 10);

  damage = {};
  damage.overlongTextCount = true;  // more entries claimed than the handle holds
  StoryText overlong(1);
  EXPECT_EQ(overlong.TextRuns().Count(), 4u);
  EXPECT_EQ(Walk(overlong).size(), 4u);

  damage = {};
  damage.negativeLength = true;
  StoryText negative(1);
  EXPECT_EQ(negative.snapshotLength, 0);
  EXPECT_EQ(std::string(negative.Text()), "");
  EXPECT_TRUE(Walk(negative).empty());
}

// Entries of no length: a negative one reads as empty, the empty ones at the
// end are dropped, and each empty one before the last that holds characters
// is reported.
TEST_F(StoryTexts, EmptyRunEntriesAreDroppedAtTheEndAndReportedBefore) {
  struct Case {
    std::vector<xtapi::XTRunEntry> given;
    std::vector<std::int32_t> lengths;
    std::size_t reported;
  };
  const Case cases[] = {
      {{{0, 3}, {0, -2}, {1, 7}}, {3, 0, 7}, 1},
      {{{0, 5}, {1, 5}, {0, 0}, {1, -1}}, {5, 5}, 0},
      {{{0, 0}, {1, 0}, {0, 10}}, {0, 0, 10}, 2},
      {{{0, 0}, {1, -3}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.size());
    reports.clear();
    damage = {};
    damage.styleEntries = c.given;
    const StoryText story(1);
    std::vector<std::int32_t> lengths;
    for (std::uint32_t i = 0; i < story.StyleRuns().Count(); ++i) lengths.push_back(story.StyleRuns().Entry(i).length);
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(reports, std::vector<std::string>(c.reported, "\n QuarkInternalError line QHandle 119"));
  }
}

TEST_F(StoryTexts, RangesAreDeletedFromTheFrontOrFromTheBack) {
  const xthost::model::Story original = ModelStory(3);
  const std::string ref = std::to_string(StoryInfo(3).story);
  struct Case {
    bool fromBack;
    std::vector<RangeList::Range> ranges;
    std::vector<std::string> deletes;
    std::u16string text;
  };
  const Case cases[] = {
      {false, {{2, 5}, {5, 8}}, {"2 8"}, u"0189abcdef"},
      {false, {{2, 4}, {10, 12}}, {"2 4", "8 10"}, u"01456789cdef"},
      {true, {{2, 4}, {10, 12}}, {"10 12", "2 4"}, u"01456789cdef"},
      {true, {{2, 5}, {5, 8}, {12, 13}}, {"12 13", "2 8"}, u"0189abdef"},
  };
  for (const Case& c : cases) {
    ModelStory(3) = original;
    state().documents.Front()->CurrentView().currentBox = 0;
    host().GetJournal().Clear();
    const std::uint32_t counter = TextChangeCounter::Value();
    RangeList list(3, c.fromBack);
    for (const RangeList::Range& range : c.ranges) list.Add(range.start, range.end);
    list.DeleteText();
    EXPECT_TRUE(list.Ranges().empty());
    EXPECT_EQ(TextChangeCounter::Value(), counter + 2);
    EXPECT_EQ(ModelStory(3).Text(), c.text);
    std::vector<std::string> expected = {"text-changed 0", "set-current-box 3 result=0", "story-switch " + ref + " 0=0",
                                         "set-selection " + ref + " 0 0 0 result=0"};
    for (const std::string& range : c.deletes) expected.push_back("delete-text " + ref + " " + range + " result=0");
    for (const std::string line : {"text-changed 0", "update-text 0 0 0"}) expected.push_back(line);
    expected.push_back("story-switch " + ref + " 0=1");
    EXPECT_EQ(Lines({"text-changed", "set-current-box", "story-switch", "set-selection", "delete-text", "update-text"}),
              expected);
  }
  EXPECT_TRUE(reports.empty());

  RangeList empty(3, false);
  empty.Add(5, 5);
  EXPECT_TRUE(empty.Ranges().empty());
  EXPECT_EQ(empty.Total(), 0);
  EXPECT_EQ(empty.LastEnd(), 5);
}

TEST_F(StoryTexts, TheHostRefusesARangeOutsideTheText) {
  RangeList list(3, false);
  list.Add(10, 20);
  list.DeleteText();
  const std::string ref = std::to_string(StoryInfo(3).story);
  EXPECT_EQ(Lines({"delete-text"}), std::vector<std::string>{"delete-text " + ref + " 10 20 result=-50"});
  EXPECT_EQ(ModelStory(3).Text(), u"0123456789abcdef");
  EXPECT_EQ(reports, (std::vector<std::string>{"\n QuarkInternalError line QStory 315",
                                               "\n QuarkInternalError line QStory 411"}));
}

}  // namespace
