// What a page shows, read off a canvas that records each drawing call:
// styled runs as pieces of one face and paint with their rules, the page
// furniture (page numbers, picture boxes with their cross, frames, lines,
// anchored items at their anchor, turned boxes) and what never prints
// (suppressed boxes, hidden layers, text that does not fit, which leaves
// the overflow mark).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "geometry_fixture.h"
#include "model/PageDrawing.h"

namespace {

using host_geometry::GeometryTest;
using xthost::model::Paint;
using xthost::model::TextPiece;

struct Rect {
  double x, y, width, height;
  Paint paint;
};
struct Stroke {
  std::vector<double> points;
  bool closed;
  double width;
  bool clipped;  // drawn within a clip
};

class RecordingCanvas : public xthost::model::Canvas {
 public:
  void Save() override {
    calls.push_back("save");
    saved.push_back(clipped);
  }
  void Restore() override {
    calls.push_back("restore");
    if (!saved.empty()) clipped = saved.back(), saved.pop_back();
  }
  void Rotate(double x, double y, double degrees) override {
    calls.push_back("rotate " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(degrees));
  }
  void Text(const TextPiece& piece) override {
    texts.push_back(piece);
    calls.push_back("text " + std::string(piece.text.begin(), piece.text.end()));
  }
  void FillRect(double x, double y, double width, double height, const Paint& paint) override {
    rects.push_back({x, y, width, height, paint});
  }
  void StrokeLines(const std::vector<double>& points, bool closed, double width, const Paint&) override {
    strokes.push_back({points, closed, width, clipped});
  }
  void StrokeEllipse(double x, double y, double rx, double ry, double width, const Paint&) override {
    ellipses.push_back({x, y, rx, ry, width});
  }
  void ClipLines(const std::vector<double>& points) override {
    calls.push_back("clip " + std::to_string(points.size() / 2) + " points");
    clipped = true;
  }
  void ClipEllipse(double x, double y, double rx, double ry) override {
    calls.push_back("clip ellipse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(rx) + " " +
                    std::to_string(ry));
    clipped = true;
  }

  std::string AllText() const {
    std::string all;
    for (const TextPiece& piece : texts) all += std::string(piece.text.begin(), piece.text.end()) + "|";
    return all;
  }
  const TextPiece* Find(const std::u16string& text) const {
    for (const TextPiece& piece : texts) {
      if (piece.text == text) return &piece;
    }
    return nullptr;
  }

  std::vector<std::string> calls;
  bool clipped = false;
  std::vector<bool> saved;
  std::vector<TextPiece> texts;
  std::vector<Rect> rects;
  std::vector<Stroke> strokes;
  std::vector<std::vector<double>> ellipses;
};

// Two pages of 300 x 400 on one spread; fonts: 1 sans-serif; colours: 1
// black, 2 CMYK cyan, 3 RGB red.
std::string Project(const std::string& formats, const std::string& stories, const std::string& items,
                    const std::string& spreadItems, const std::string& layers = R"({"name": "Default"})") {
  return R"({"format": "xthost project", "version": 1,
    "fonts": [{"id": 1, "name": "Arial"}],
    "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]},
                {"id": 2, "name": "Cyan", "model": "cmyk", "values": [100, 0, 0, 0]},
                {"id": 3, "name": "Red", "model": "rgb", "values": [255, 0, 0]}],
    "characterFormats": [{"font": 1, "size": 10, "colour": 1})" +
         formats + R"(], "paragraphFormats": [{}], "styleSheets": [], "stories": [)" + stories +
         R"(], "items": [)" + items + R"(],
    "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [300, 400],
      "layers": [)" +
         layers + R"(], "masterSpreads": [], "spreads": [{"pages": [0, 0], "items": [)" + spreadItems + R"(]}]}]})";
}

class PageDrawing : public GeometryTest {
 protected:
  // What page `index` (0-based) of the layout shows.
  RecordingCanvas Draw(std::size_t index) {
    const auto& project = host.State().documents.Front()->project;
    const auto pages = xthost::model::DocumentPages(project, project.layouts.at(0));
    xthost::model::ChainLines chains(project);
    RecordingCanvas canvas;
    xthost::model::DrawPage(project, project.layouts.at(0), pages.at(index), chains, canvas);
    return canvas;
  }
};

TEST_F(PageDrawing, NothingThatMustNotPrintIsDrawn) {
  OpenText(Project("",
                   R"({"id": 1, "text": "suppressed", "styleRuns": [[0, 10]], "paragraphs": [0]},
                      {"id": 2, "text": "on a hidden layer", "styleRuns": [[0, 17]], "paragraphs": [0]},
                      {"id": 3, "text": "fits\rnever shown", "styleRuns": [[0, 16]], "paragraphs": [0, 0]},
                      {"id": 4, "text": "all of it", "styleRuns": [[0, 9]], "paragraphs": [0]})",
                   R"({"id": 1, "kind": "text", "bounds": [10, 10, 50, 100], "story": 1, "suppressOutput": true},
                      {"id": 2, "kind": "text", "bounds": [60, 10, 100, 100], "story": 2, "layer": 1},
                      {"id": 3, "kind": "text", "bounds": [110, 10, 122, 100], "story": 3},
                      {"id": 4, "kind": "text", "bounds": [130, 10, 170, 100], "story": 4})",
                   "1, 2, 3, 4", R"({"name": "Default"}, {"name": "Notes", "visible": false})"));
  const RecordingCanvas page = Draw(0);
  EXPECT_EQ(page.AllText(), "fits|all of it|") << page.AllText();
  // The box whose text does not fit carries the crossed square in its
  // bottom right corner; the others carry none.
  ASSERT_EQ(page.rects.size(), 1u);
  EXPECT_DOUBLE_EQ(page.rects[0].x, 100 - 9);
  EXPECT_DOUBLE_EQ(page.rects[0].y, 122 - 9);
  EXPECT_DOUBLE_EQ(page.rects[0].width, 8);
  ASSERT_EQ(page.strokes.size(), 3u);
  EXPECT_TRUE(page.strokes[0].closed);
  EXPECT_EQ(page.strokes[1].points, (std::vector<double>{91, 113, 99, 121}));
}

TEST_F(PageDrawing, StylesBecomePiecesRulesAndPaints) {
  OpenText(Project(R"(, {"font": 1, "size": 10, "colour": 1, "style": ["underline"]},
                      {"font": 1, "size": 10, "colour": 1, "style": ["wordUnderline"]},
                      {"font": 1, "size": 10, "colour": 2, "shade": 50, "style": ["strikeThrough"]},
                      {"font": 1, "size": 10, "colour": 3, "shade": 50, "style": ["outline", "shadow"]},
                      {"font": 1, "size": 10, "colour": 1, "style": ["smallCaps"]},
                      {"font": 1, "size": 10, "colour": 1, "style": ["superscript"], "baselineShift": 2})",
                   R"({"id": 1, "text": "ab cd\rab cd\rab\rab\rAb\rab",
                       "styleRuns": [[1, 6], [2, 6], [3, 3], [4, 3], [5, 3], [6, 2]],
                       "paragraphs": [0, 0, 0, 0, 0, 0]})",
                   R"({"id": 1, "kind": "text", "bounds": [0, 0, 200, 200], "story": 1})", "1"));
  const RecordingCanvas page = Draw(0);
  // Line 1 (baseline 9.65): one underline from a to d; line 2: one per word.
  // DejaVu Sans: underline 90/2048 em thick, its top 40/2048 em below the
  // baseline (cut to 19 and 43 thousandths); a 612, b 634, space 317.
  ASSERT_GE(page.rects.size(), 4u);
  EXPECT_NEAR(page.rects[0].x, 0, 1e-9);
  EXPECT_NEAR(page.rects[0].width, 12.46 + 3.17 + 11.83, 1e-4);  // "ab cd": c 549, d 634
  EXPECT_NEAR(page.rects[0].y, 9.65 + 0.19, 1e-4);
  EXPECT_NEAR(page.rects[0].height, 0.43, 1e-4);
  EXPECT_NEAR(page.rects[1].width, 12.46, 1e-4);
  EXPECT_NEAR(page.rects[2].x, 12.46 + 3.17, 1e-4);
  EXPECT_NEAR(page.rects[2].width, 11.83, 1e-4);
  // The strike-through (its top 530/2048 em above the baseline, 102/2048
  // thick) in half-shaded cyan, drawn as CMYK.
  EXPECT_NEAR(page.rects[3].y, 2 * 12 + 9.65 - 2.58, 1e-4);
  EXPECT_NEAR(page.rects[3].height, 0.49, 1e-4);
  EXPECT_EQ(page.rects[3].paint.model, Paint::Model::Cmyk);
  EXPECT_EQ(page.rects[3].paint.values[0], 0.5);
  // Outline and shadow: a grey copy a little right and below, then the
  // outlined text in red mixed half with white.
  std::vector<const TextPiece*> shadowed;
  for (const TextPiece& piece : page.texts) {
    if (piece.baseline > 36 && piece.baseline < 48) shadowed.push_back(&piece);
  }
  ASSERT_EQ(shadowed.size(), 2u);
  EXPECT_EQ(shadowed[0]->paint.model, Paint::Model::Gray);
  EXPECT_NEAR(shadowed[0]->x - shadowed[1]->x, 0.5, 1e-9);
  EXPECT_TRUE(shadowed[1]->outline);
  EXPECT_EQ(shadowed[1]->paint.model, Paint::Model::Rgb);
  EXPECT_EQ(shadowed[1]->paint.values[0], 1.0);
  EXPECT_EQ(shadowed[1]->paint.values[1], 0.5);
  // Small caps: the capital at full size, the small letter as a capital of
  // 7.5 points.
  const TextPiece* const capital = page.Find(u"A");
  const TextPiece* const small = page.Find(u"B");
  ASSERT_TRUE(capital && small) << page.AllText();
  EXPECT_EQ(capital->size, 10);
  EXPECT_EQ(small->size, 7.5);
  EXPECT_NEAR(small->x, 6.84, 1e-4);
  // Superscript stands a third of its size higher, then 2 points more.
  const TextPiece& raised = page.texts.back();
  EXPECT_EQ(raised.text, u"ab");
  EXPECT_NEAR(raised.baseline, 5 * 12 + 9.65 - 10.0 / 3 - 2, 1e-4);
}

TEST_F(PageDrawing, PageFurniturePrints) {
  OpenText(Project("",
                   R"({"id": 1, "text": "Page \u0002 of \u0003\rfrom \u0001", "styleRuns": [[0, 18]],
                       "paragraphs": [0, 0], "specials": [{"at": 5, "kind": "pageCurrent"},
                       {"at": 10, "kind": "pageNext"}, {"at": 17, "kind": "pageLast"}]},
                      {"id": 3, "text": "x\u0005y", "styleRuns": [[0, 3]], "paragraphs": [0],
                       "specials": [{"at": 1, "kind": "object", "item": 9}]},
                      {"id": 9, "text": "inside", "styleRuns": [[0, 6]], "paragraphs": [0]})",
                   R"({"id": 1, "kind": "text", "bounds": [10, 10, 30, 200], "story": 1, "next": 2},
                      {"id": 2, "kind": "text", "bounds": [10, 310, 30, 500], "story": 1, "frameWidth": 2},
                      {"id": 3, "kind": "text", "bounds": [100, 10, 140, 200], "story": 3},
                      {"id": 9, "kind": "text", "bounds": [0, 0, 20, 40], "story": 9},
                      {"id": 4, "kind": "picture", "bounds": [200, 10, 260, 110], "angle": 30},
                      {"id": 5, "kind": "line", "shape": "line", "bounds": [300, 10, 300, 200]})",
                   "1, 2, 3, 4, 5"));
  const RecordingCanvas first = Draw(0);
  // The current page's number and the next box's; the anchored item's own
  // text at its anchor (after "x", its bottom on the baseline).
  EXPECT_EQ(first.AllText(), "Page |1| of |2|x|inside|y|") << first.AllText();
  const TextPiece* const inside = first.Find(u"inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_NEAR(inside->x, 10 + 5.91, 1e-4);
  EXPECT_NEAR(inside->baseline, 100 + 20 - 20 + 9.65, 1e-4);  // the line's baseline 20 below its top
  EXPECT_NEAR(first.Find(u"y")->x, 10 + 5.91 + 40, 1e-4);
  // The picture box turns about its centre, outlined and crossed.
  const auto turn = std::find(first.calls.begin(), first.calls.end(), "rotate 60.000000 230.000000 30.000000");
  ASSERT_NE(turn, first.calls.end());
  EXPECT_EQ(*(turn - 1), "save");
  EXPECT_EQ(*(turn + 1), "restore");
  ASSERT_EQ(first.strokes.size(), 4u);
  EXPECT_EQ(first.strokes[0].points, (std::vector<double>{10, 200, 110, 200, 110, 260, 10, 260}));
  EXPECT_EQ(first.strokes[1].points, (std::vector<double>{10, 200, 110, 260}));
  EXPECT_EQ(first.strokes[2].points, (std::vector<double>{10, 260, 110, 200}));
  EXPECT_EQ(first.strokes[3].points, (std::vector<double>{10, 300, 200, 300}));  // the line item, 1 point
  EXPECT_EQ(first.strokes[3].width, 1);
  // Page 2: the previous box's page; the box's frame, 2 points wide.
  const RecordingCanvas second = Draw(1);
  EXPECT_EQ(second.AllText(), "from |1|") << second.AllText();
  ASSERT_EQ(second.strokes.size(), 1u);
  EXPECT_EQ(second.strokes[0].width, 2);
  EXPECT_EQ(second.strokes[0].points, (std::vector<double>{10, 10, 200, 10, 200, 30, 10, 30}));
}

// A picture box's cross runs from corner to corner of its bounds, clipped
// to its shape: an oval's ellipse, a polygon's points.
TEST_F(PageDrawing, ThePictureCrossStaysInsideItsShape) {
  OpenText(Project("", "",
                   R"({"id": 1, "kind": "picture", "shape": "oval", "bounds": [20, 10, 80, 110]},
                      {"id": 2, "kind": "picture", "shape": "polygon",
                       "points": [[200, 100], [300, 100], [250, 200]], "bounds": [100, 200, 200, 300]},
                      {"id": 3, "kind": "picture", "bounds": [300, 10, 400, 110]})",
                   "1, 2, 3"));
  const RecordingCanvas page = Draw(0);
  EXPECT_EQ(page.calls, (std::vector<std::string>{"save", "clip ellipse 60.000000 50.000000 50.000000 30.000000",
                                                  "restore", "save", "clip 3 points", "restore"}));
  ASSERT_EQ(page.ellipses.size(), 1u);  // the oval's outline
  ASSERT_EQ(page.strokes.size(), 8u);   // the polygon's and the rectangle's outlines, three crosses
  const bool clipped[] = {true, true, false, true, true, false, false, false};
  for (std::size_t k = 0; k < page.strokes.size(); ++k) EXPECT_EQ(page.strokes[k].clipped, clipped[k]) << k;
}

}  // namespace
