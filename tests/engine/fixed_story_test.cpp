// The fixed story: breaks that end text runs and registered objects and
// markers split the free text into segments that cover the story without
// gaps; unregistered objects, page numbers and letters whose low byte looks
// like a break stay inside the text.
#include "Filter/FixedStory.h"

#include <algorithm>

#include "Filter/Importer.h"
#include "engine_fixture.h"
#include "story_markers.h"

namespace {

using engine_tests::EngineTest;

// Box 1: "Intro " [note] " box " <box 4> " end" CR <paragraph id 42> c-caron
// CR "last", in two character formats; box 2: "ab", line break, "cd"; box 3:
// "ab" CR; box 5 empty; box 6: "x", current page number, "y", box 7, "z".
constexpr const char* kFixedProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}, {"font": 1, "size": 14, "colour": 1}],
  "paragraphFormats": [{}],
  "styleSheets": [],
  "stories": [
    {"id": 1, "text": "Intro \u0004note\u0004 box \u0005 end\r\ufeff      42\u010d\rlast",
     "styleRuns": [[0, 20], [1, 18]], "paragraphs": [0, 0, 0],
     "specials": [{"at": 6, "kind": "hiddenStart"}, {"at": 11, "kind": "hiddenEnd"},
                  {"at": 17, "kind": "object", "item": 4}, {"at": 23, "kind": "opcode", "opcode": 136, "length": 9}]},
    {"id": 2, "text": "ab\u000bcd", "styleRuns": [[0, 5]], "paragraphs": [0]},
    {"id": 3, "text": "ab\r", "styleRuns": [[0, 3]], "paragraphs": [0, 0]},
    {"id": 4, "text": "A", "styleRuns": [[0, 1]], "paragraphs": [0]},
    {"id": 5, "text": "", "styleRuns": [[0, 0]], "paragraphs": [0]},
    {"id": 6, "text": "x\u0002y\u0005z", "styleRuns": [[0, 5]], "paragraphs": [0],
     "specials": [{"at": 1, "kind": "pageCurrent"}, {"at": 3, "kind": "object", "item": 7}]},
    {"id": 7, "text": "B", "styleRuns": [[0, 1]], "paragraphs": [0]}
  ],
  "items": [{"id": 1, "kind": "text", "bounds": [0, 0, 100, 300], "story": 1},
            {"id": 2, "kind": "text", "bounds": [100, 0, 200, 300], "story": 2},
            {"id": 3, "kind": "text", "bounds": [200, 0, 300, 300], "story": 3},
            {"id": 4, "kind": "text", "bounds": [0, 0, 10, 10], "story": 4},
            {"id": 5, "kind": "text", "bounds": [300, 0, 400, 300], "story": 5},
            {"id": 6, "kind": "text", "bounds": [400, 0, 500, 300], "story": 6},
            {"id": 7, "kind": "text", "bounds": [0, 0, 10, 10], "story": 7}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0], "items": [1, 2, 3, 5, 6]}]}]
})";

class FixedStoryTest : public EngineTest {};

using Segments = std::vector<FixedSegment>;

Segments Snapshot(std::int32_t box, const Mapper& mapper) {
  const FixedStory story(box, mapper);
  return Segments(story.begin(), story.end());
}

TEST_F(FixedStoryTest, SegmentsCoverTheStory) {
  OpenProject(kFixedProject);
  struct Case {
    std::int32_t box;
    bool registered;
    Segments expected;
  };
  const Case cases[] = {
      // Markers and objects of the register, breaks at the ends of text runs;
      // the letter U+010D is no break although its low byte is 13.
      {1,
       true,
       {{-3, 0, 0, 6},
        {1, 0, 6, 11},  // the opening marker with the hidden content it fences
        {1, 1, 11, 12},
        {-3, 0, 12, 17},
        {0, 1000, 17, 18},
        {-3, 0, 18, 22},
        {-2, 0, 22, 23},
        {2, 1000, 23, 32},
        {-3, 0, 32, 33},
        {-2, 0, 33, 34},
        {-3, 0, 34, 38}}},
      // Without a register only the breaks are fixed.
      {1, false, {{-3, 0, 0, 22}, {-2, 0, 22, 23}, {-3, 0, 23, 33}, {-2, 0, 33, 34}, {-3, 0, 34, 38}}},
      {2, false, {{-3, 0, 0, 2}, {-2, 0, 2, 3}, {-3, 0, 3, 5}}},
      // A final paragraph end leaves no empty text after it.
      {3, false, {{-3, 0, 0, 2}, {-2, 0, 2, 3}}},
      {5, true, {}},
      // A page number stays in the text, registered or not.
      {6, false, {{-3, 0, 0, 5}}},
      {6, true, {{-3, 0, 0, 3}, {0, 1000, 3, 4}, {-3, 0, 4, 5}}},
  };
  for (const Case& c : cases) {
    Mapper mapper;
    if (c.registered) engine_tests::RegisterStoryMarkers(mapper, c.box);
    EXPECT_EQ(Snapshot(c.box, mapper), c.expected) << "box " << c.box << (c.registered ? " registered" : "");
  }
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

// The import's sentry asks about the story's object runs before the
// snapshot is taken: taken over those answers, the snapshot is the one the
// story gives by itself, whether the register's places still hold (kept by
// content) or not (the sentry's own text change ends them).
TEST_F(FixedStoryTest, SentryAnswersGiveTheSameSnapshot) {
  OpenProject(kFixedProject);
  for (const std::int32_t box : {1, 2, 6}) {
    for (const bool byContent : {false, true}) {
      Mapper mapper;
      if (byContent) mapper.mHidden->KeepPlacesByContent();
      engine_tests::RegisterStoryMarkers(mapper, box);
      const FixedStory alone(box, mapper);
      ImpSentry sentry(box, *mapper.mHidden);
      StoryText& loaded = sentry.Story();
      const StoryAnswers& answers = sentry.Answers();
      const bool kept = std::any_of(answers.objectRuns.begin(), answers.objectRuns.end(),
                                    [](const ObjectRunAnswer& a) { return a.source == ObjectRunAnswer::kKept; });
      EXPECT_EQ(kept, byContent && box != 2) << "box " << box;
      EXPECT_EQ(answers.places.empty(), !byContent || box == 2) << "box " << box;
      const FixedStory reused(loaded, mapper, &answers);
      const std::string label = "box " + std::to_string(box) + (byContent ? " by content" : "");
      EXPECT_EQ(Segments(reused.begin(), reused.end()), Segments(alone.begin(), alone.end())) << label;
      ASSERT_EQ(reused.ParagraphIds().size(), alone.ParagraphIds().size()) << label;
      for (std::size_t k = 0; k < alone.ParagraphIds().size(); ++k) {
        EXPECT_EQ(reused.ParagraphIds()[k].start, alone.ParagraphIds()[k].start) << label;
        EXPECT_EQ(reused.ParagraphIds()[k].end, alone.ParagraphIds()[k].end) << label;
      }
    }
  }
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

}  // namespace
