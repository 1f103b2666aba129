// Box geometry through the loaded plug-in: frames that grow until their text
// fits (or 20 tries were made), and boxes that take the bounds of their page
// for a while and get their own back, shapes drawn by their outline through
// a five-point rectangle. 10-point text: 5 points a character, 12 a line.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "model/HostState.h"
#include "model/LineLayout.h"

namespace {

using integration::HostFixture;
using xthost::model::Bounds;
using xthost::model::FixedFromInt;

// Two pages of 600 x 400 on one spread: its page area is 1200 points wide.
std::string Project(const std::string& stories, const std::string& items, const std::string& onSpread) {
  return R"({"format": "xthost project", "version": 1,
    "fonts": [{"id": 1, "name": "Arial"}],
    "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
    "characterFormats": [{"font": 1, "size": 10, "colour": 1}],
    "paragraphFormats": [{}], "styleSheets": [],
    "stories": [)" +
         stories + R"(], "items": [)" + items + R"(],
    "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [600, 400],
      "layers": [{"name": "Default"}], "masterSpreads": [],
      "spreads": [{"pages": [0, 0], "items": [)" +
         onSpread + "]}]}]}";
}

std::string Story(int id, const std::string& text) {
  return R"({"id": )" + std::to_string(id) + R"(, "text": ")" + text + R"(", "styleRuns": [[0, )" +
         std::to_string(text.size()) + R"(]], "paragraphs": [0]})";
}

Bounds At(int top, int left, int bottom, int right) {
  return {FixedFromInt(top), FixedFromInt(left), FixedFromInt(bottom), FixedFromInt(right)};
}

class Frames : public testing::Test {
 protected:
  Frames() : fixture({}, DURNO_ENGINE_PROBE_PATH) {}
  ~Frames() override {
    if (library) dlclose(library);
    fixture.host().Shutdown();
  }
  void Start(const std::string& json) {
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    fixture.sandbox().WriteFile("C:\\frames.qxp", json);
    const auto opened = fixture.host().State().documents.Open("C:\\frames.qxp");
    ASSERT_EQ(opened.status, 0) << opened.error;
    project = &opened.project->project;
  }
  template <typename Fn>
  Fn Probe(const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
  }
  std::size_t Writes(int box) {
    std::size_t count = 0;
    for (const std::string& line : fixture.journal().Details("write-box-record")) {
      count += line.rfind(std::to_string(box) + " ", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  HostFixture fixture;
  void* library = nullptr;
  xthost::model::Project* project = nullptr;
};

TEST_F(Frames, OverflowingBoxesGrowIn18PointStepsWithinThePageArea) {
  const std::string text(120, 'x');
  Start(Project(Story(1, text) + "," + Story(2, text) + "," + Story(3, "fits") + "," + Story(4, std::string(5000, 'y')),
                R"({"id": 1, "kind": "text", "bounds": [0, 0, 36, 100], "story": 1},
                   {"id": 2, "kind": "text", "bounds": [100, 1090, 136, 1190], "story": 2},
                   {"id": 3, "kind": "text", "bounds": [200, 0, 236, 100], "story": 3},
                   {"id": 4, "kind": "text", "bounds": [300, 0, 336, 100], "story": 4})",
                "1, 2, 3, 4"));
  const auto grow = Probe<int (*)(int, int)>("DurnoProbeGrow");
  struct Case {
    int box;
    int paragraphIndex;
    int overflowed;
    Bounds after;
    std::size_t writes;
  };
  const Case cases[] = {
      // 120 characters of 5.91 points (DejaVu Sans 'x' at 10 points) in 16 a
      // line: 8 lines in a box of 3. The box widens by 18 points until 41
      // characters make a line (242.31 points): 3 lines, 244 points.
      {1, 0, 1, At(0, 0, 36, 244), 8},
      // 18 points would pass the page area's right edge (1200): the box grows
      // down instead, 18 points at a time, until its 8 lines (96 points) fit.
      {2, 1, 1, At(100, 1090, 208, 1190), 4},
      {3, 0, 0, At(200, 0, 236, 100), 0},  // fits: never written
      // Never fits: 20 tries, 360 points wider.
      {4, 0, 1, At(300, 0, 336, 460), 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grow(c.box, c.paragraphIndex), c.overflowed) << c.box;
    EXPECT_EQ(project->items.at(c.box).bounds, c.after) << c.box;
    EXPECT_EQ(Writes(c.box), c.writes) << c.box;
  }
  for (const int box : {1, 2}) {
    for (const auto& line : xthost::model::LayOutBox(*project, box).lines) EXPECT_TRUE(line.placed) << box;
  }
  for (const std::string& line : fixture.journal().Details("write-box-record")) {
    EXPECT_NE(line.find(" mode=3 result=0 violation=0"), std::string::npos) << line;
  }
  EXPECT_EQ(fixture.journal().Details("set-coordinate-mode").front(), "1");
}

// The trace of a shape, as the report log shows it.
std::string ShapeTrace(const std::string& name) {
  return "Box shape type:     " + std::string(" -> ") + "    " + name + std::string(44 - name.size(), ' ') +
         "     <- \n";
}
std::string StepTrace(const std::string& step, const std::string& text) {
  return std::string(16 - step.size(), ' ') + step + text + std::string(64 - text.size(), ' ') + "\n";
}

TEST_F(Frames, BoxesTakeThePageBoundsForAWhileAndOutlinesGoThroughARectangle) {
  Start(Project(Story(1, "rectangle"),
                R"({"id": 1, "kind": "text", "bounds": [10, 10, 50, 100], "story": 1},
                   {"id": 2, "kind": "line", "shape": "line", "bounds": [60, 10, 61, 200]},
                   {"id": 3, "kind": "picture", "shape": "roundedRectangle", "bounds": [70, 10, 120, 100]},
                   {"id": 4, "kind": "picture", "shape": "oval", "bounds": [130, 10, 180, 100]},
                   {"id": 5, "kind": "picture", "shape": "spline", "bounds": [200, 20, 260, 120],
                    "points": [[20, 200], [120, 230], [60, 260]]},
                   {"id": 6, "kind": "empty", "shape": "freehand", "bounds": [270, 20, 330, 120],
                    "points": [[20, 270], [120, 300], [60, 330], [30, 300]]})",
                "1, 2, 3, 4, 5, 6"));
  const xthost::model::Project before = *project;
  const auto enlarge = Probe<int (*)(int, int)>("DurnoProbeEnlarge");
  const Bounds page = At(0, 0, 400, 600);
  // The five-point rectangle: the page's corners, each 1 point down and right.
  const std::vector<xthost::model::Point> rectangle = {{FixedFromInt(1), FixedFromInt(1)},
                                                       {FixedFromInt(601), FixedFromInt(1)},
                                                       {FixedFromInt(601), FixedFromInt(401)},
                                                       {FixedFromInt(1), FixedFromInt(401)},
                                                       {FixedFromInt(1), FixedFromInt(1)}};
  struct Case {
    int box;
    const char* trace;  // the shape's trace, null for none
    bool outline;
  };
  const Case cases[] = {{1, nullptr, false},
                        {2, "INVALID", false},  // a line: its bounds stay
                        {3, "Rectangle (convex)", false},
                        {4, "Oval", false},
                        {5, "Spline", true},
                        {6, "User", true}};
  for (const Case& c : cases) {
    const std::size_t logged = fixture.ReportLog().size();
    ASSERT_EQ(enlarge(c.box, 0), 0) << c.box;
    const xthost::model::Item& item = project->items.at(c.box);
    std::string trace = c.trace ? ShapeTrace(c.trace) : "";
    if (c.box == 2) {
      EXPECT_EQ(item, before.items.at(2));
    } else if (c.outline) {
      EXPECT_EQ(item.shape, xthost::model::Shape::Polygon) << c.box;
      EXPECT_EQ(item.points, rectangle) << c.box;
      EXPECT_EQ(item.bounds, At(1, 1, 401, 601)) << c.box;
      trace += StepTrace("ATTENTION - ", "Complex box shape treated with hidden-workaround") +
               StepTrace("STEP 1/2: ", "Replace with pseudo-rectangular shape (5 points).");
    } else {
      EXPECT_EQ(item.shape, before.items.at(c.box).shape) << c.box;  // an oval stays an oval
      EXPECT_EQ(item.bounds, page) << c.box;
    }
    EXPECT_EQ(fixture.ReportLog().substr(logged), trace) << c.box;

    ASSERT_EQ(enlarge(c.box, 1), 0) << c.box;
    EXPECT_EQ(project->items.at(c.box), before.items.at(c.box)) << c.box;
    if (c.outline) {
      EXPECT_NE(fixture.ReportLog().find(StepTrace("STEP 2/2: ", "Restore original complex shape.")),
                std::string::npos);
    }
  }
  // Every shape handed out was disposed of, each once.
  EXPECT_EQ(fixture.host().State().objects.shapes.Count(), 0u);
  for (const std::string& line : fixture.journal().Details("dispose-shape")) {
    EXPECT_EQ(line.find("refused"), std::string::npos) << line;
  }
  EXPECT_EQ(fixture.journal().Details("dispose-shape").size(), 6u);  // saved shape and rectangle, and the temporary
}

}  // namespace
