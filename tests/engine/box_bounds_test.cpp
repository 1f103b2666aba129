// Box and page bounds, the temporary shape replacement over every shape code
// (13 through a host that reports it), write-backs that the host refuses, and
// the frame growth where the box cannot grow or its text flows on.
#include "Filter/FrameResize.h"
#include "Mixer/BoxBounds.h"
#include "Mixer/StoryOps.h"
#include "ReportLog.h"
#include "engine_fixture.h"
#include "xtapi/box_records.h"

namespace {

using engine_tests::EngineTest;
using host_access::ReportLogCapture;
using xthost::model::FixedFromInt;

constexpr const char* kShapesProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 10, "colour": 1}],
  "paragraphFormats": [{}], "styleSheets": [],
  "stories": [{"id": 1, "text": "one", "styleRuns": [[0, 3]], "paragraphs": [0]},
              {"id": 2, "text": "two", "styleRuns": [[0, 3]], "paragraphs": [0]}],
  "items": [{"id": 1, "kind": "text", "bounds": [10, 700, 50, 800], "story": 1, "next": 7},
            {"id": 2, "kind": "line", "shape": "line", "bounds": [60, 10, 61, 200]},
            {"id": 3, "kind": "picture", "bounds": [70, 10, 120, 100], "constraints": 2},
            {"id": 4, "kind": "picture", "shape": "oval", "bounds": [130, 10, 180, 100]},
            {"id": 5, "kind": "picture", "shape": "spline", "bounds": [200, 20, 260, 120],
             "points": [[20, 200], [120, 230], [60, 260]]},
            {"id": 6, "kind": "group", "bounds": [0, 0, 10, 10], "members": [8]},
            {"id": 7, "kind": "text", "bounds": [300, 10, 340, 100], "story": 1},
            {"id": 8, "kind": "empty", "bounds": [0, 0, 10, 10]},
            {"id": 9, "kind": "text", "bounds": [100, -100, 140, -10], "story": 2}],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [600, 400], "layers": [{"name": "Default"}],
               "masterSpreads": [], "spreads": [{"pages": [0, 0], "items": [1, 2, 3, 4, 5, 6, 7, 9]}]}]
})";

// The host's record of box 4 reports shape code 13 while it is locked.
xtapi::XTStatus LockWithUnknownShape(std::int32_t zero, std::int32_t box, std::int32_t one,
                                     xtapi::XTBoxRecord** record);
xtapi::XTStatus (*hostLock)(std::int32_t, std::int32_t, std::int32_t, xtapi::XTBoxRecord**) = nullptr;
xtapi::XTStatus (*hostWrite)(xtapi::XTBoxRecord*, std::int32_t*) = nullptr;
xtapi::XTStatus LockWithUnknownShape(std::int32_t zero, std::int32_t box, std::int32_t one,
                                     xtapi::XTBoxRecord** record) {
  const xtapi::XTStatus status = hostLock(zero, box, one, record);
  if (status == 0 && box == 4) (*record)->shapeCode = 13;
  return status;
}
// ... and takes it back as the oval it is.
xtapi::XTStatus WriteUnknownShape(xtapi::XTBoxRecord* record, std::int32_t* violation) {
  if (record->box == 4 && record->shapeCode == 13) record->shapeCode = xtapi::kShapeOval;
  return hostWrite(record, violation);
}

class BoxBounds : public EngineTest {
 protected:
  xthost::model::Item& Item(std::int32_t id) { return project->project.items.at(id); }
};

TEST_F(BoxBounds, BoundsAreHandedOnLeftTopRightBottom) {
  OpenProject(kShapesProject);
  std::int32_t c[4] = {};
  ASSERT_EQ(GetBoxBounds(1, &c[0], &c[1], &c[2], &c[3]), 0);
  EXPECT_EQ(std::vector<std::int32_t>(c, c + 4),
            (std::vector<std::int32_t>{FixedFromInt(700), FixedFromInt(10), FixedFromInt(800), FixedFromInt(50)}));
  ASSERT_EQ(GetPageBounds(1, &c[0], &c[1], &c[2], &c[3]), 0);  // the second page of the spread
  EXPECT_EQ(std::vector<std::int32_t>(c, c + 4),
            (std::vector<std::int32_t>{FixedFromInt(600), 0, FixedFromInt(1200), FixedFromInt(400)}));
  ASSERT_EQ(GetPageBounds(9, &c[0], &c[1], &c[2], &c[3]), 0);  // left of the pages: the first page
  EXPECT_EQ(c[2], FixedFromInt(600));
  for (const std::int32_t box : {0, 99}) {
    EXPECT_EQ(GetBoxBounds(box, &c[0], &c[1], &c[2], &c[3]), 12) << box;
    EXPECT_EQ(GetPageBounds(box, &c[0], &c[1], &c[2], &c[3]), 12) << box;
  }
  faults().failingOperations = {"lock-spread-record"};
  EXPECT_EQ(GetPageBounds(1, &c[0], &c[1], &c[2], &c[3]), 12);
  EXPECT_TRUE(state().boxRecords.empty());
}

TEST_F(BoxBounds, TheShapeCodeDecidesWhatTheBoxTakes) {
  hostLock = HostEntryOf<xtapi::xbgl::LockBoxRecord>();
  hostWrite = HostEntryOf<xtapi::xbgl::WriteBoxRecord>();
  ReplaceEntry<xtapi::xbgl::LockBoxRecord>(&LockWithUnknownShape);
  ReplaceEntry<xtapi::xbgl::WriteBoxRecord>(&WriteUnknownShape);
  OpenProject(kShapesProject);
  ReportLogCapture log;
  const std::int32_t p1 = 0, p2 = 0, p3 = FixedFromInt(600), p4 = FixedFromInt(400);
  struct Case {
    std::int32_t box;
    int result;
    const char* trace;  // the start of what the report log shows
  };
  const Case cases[] = {
      {2, 0, "Box shape type:      ->     INVALID"},  // a line: written back unchanged
      {3, 1, ""},                                     // a locked size and no saved field: refused
      {4, 0, "Box shape type:      ->     UNKNOWN"},  // code 13: written back unchanged
      {6, 12, ""},                                    // a group: no box type that takes bounds
      {0, 12, ""},
  };
  for (const Case& c : cases) {
    const auto before = c.box != 0 ? Item(c.box) : xthost::model::Item{};
    const std::size_t logged = log.Text().size();
    EXPECT_EQ(ApplyComplexShapeWorkaround(c.box, p1, p2, p3, p4, nullptr, nullptr, false), c.result) << c.box;
    if (c.box != 0) {
      EXPECT_EQ(Item(c.box), before) << c.box;
    }
    EXPECT_EQ(log.Text().substr(logged, std::string(c.trace).size()), c.trace) << c.box;
  }
  EXPECT_NE(log.Text().find("       WARNING: Constraint violation for box 3:\t2\n"), std::string::npos);

  // With the saved field the lock is lifted for the time of the write.
  std::uint32_t saved = 7;
  EXPECT_EQ(ApplyComplexShapeWorkaround(3, p1, p2, p3, p4, &saved, nullptr, false), 0);
  EXPECT_EQ(saved, xtapi::kLockSize);
  EXPECT_EQ(Item(3).constraints, 0u);
  EXPECT_EQ(Item(3).bounds.right, FixedFromInt(600));
  EXPECT_EQ(ApplyComplexShapeWorkaround(3, FixedFromInt(10), FixedFromInt(70), FixedFromInt(100), FixedFromInt(120),
                                        &saved, nullptr, true),
            0);
  EXPECT_EQ(Item(3).constraints, xtapi::kLockSize);
  EXPECT_EQ(Item(3).bounds.right, FixedFromInt(100));

  // A write-back that fails without a violation is a failure too, and the
  // shapes made for it are disposed of once.
  faults().failingOperations = {"write-box-record"};
  HostShape savedShape;
  EXPECT_EQ(ApplyComplexShapeWorkaround(5, p1, p2, p3, p4, &saved, &savedShape, false), 1);
  EXPECT_EQ(Item(5).shape, xthost::model::Shape::Spline);
  EXPECT_NE(savedShape.Get(), 0u);
  savedShape.Reset();
  EXPECT_EQ(state().objects.shapes.Count(), 0u);
  EXPECT_TRUE(state().boxRecords.empty());
  for (const std::string& line : Lines({"dispose-shape"})) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
}

TEST_F(BoxBounds, FramesGrowOnlyWhereTheyCan) {
  // Box 10 reaches past the page area above, left, below and within 18
  // points of its right edge, and its text (12,000 characters, 258 a line,
  // 41 lines placed) overflows it.
  std::string project = kShapesProject;
  project.replace(
      project.find(R"("stories": [)") + 12, 0,
      R"({"id": 3, "text": ")" + std::string(12000, 'x') + R"(", "styleRuns": [[0, 12000]], "paragraphs": [0]},)");
  project.replace(project.find(R"("items": [)") + 10, 0,
                  R"({"id": 10, "kind": "text", "bounds": [-50, -100, 450, 1190], "story": 3},)");
  project.replace(project.find("[1, 2, 3, 4, 5, 6, 7, 9]"), 24, "[1, 2, 3, 4, 5, 6, 7, 9, 10]");
  OpenProject(project);
  // Box 1's text flows on into box 7: never an overflow here.
  SetCurrentBox(1);
  EXPECT_FALSE(GetBoxBounds());
  SetCurrentBox(10);
  ASSERT_TRUE(GetBoxBounds());
  const auto before = Item(10);
  ResizeFrames(0);
  EXPECT_EQ(Item(10), before);
  EXPECT_TRUE(Lines({"write-box-record"}).empty());
  EXPECT_EQ(Lines({"text-changed"}).back(), "text-changed 0");
  EXPECT_TRUE(state().boxRecords.empty());
  EXPECT_TRUE(state().spreadRecords.empty());
}

}  // namespace
