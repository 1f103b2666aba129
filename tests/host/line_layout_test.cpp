// The host's line layout, computed by hand from its rules: 10-point text in
// the monospace face (DejaVu Sans Mono, 602/1000 em a character) advances
// 6.02 points a character and makes 12-point lines. Wrapping, hanging
// spaces and cut words, breaks 11, 12 and 13, indents, leading and paragraph
// spacing, text flowing through a chain with a last line that is not placed,
// and the layout following edits; bounding boxes with overflowing text, the
// coordinate modes, attributes of story ranges and fixed-point text.
#include <cstring>

#include "geometry_fixture.h"
#include "model/LineLayout.h"
#include "xtapi/handles.h"
#include "xtapi/lines.h"
#include "xtapi/text.h"

namespace {

using host_geometry::GeometryTest;
using xtapi::XTLineRecord;
using xthost::model::Fixed;
using xthost::model::FixedFromInt;

constexpr Fixed P(double points) { return static_cast<Fixed>(points * 65536); }
// n characters of the monospace face at 10 and at 20 points, each advance
// rounded to the nearest fixed value.
constexpr Fixed M10(int n) { return n * 394527; }
constexpr Fixed M20(int n) { return n * 789053; }

// A project of one layout (pages 300 wide, two pages a spread) whose text
// boxes each show a story of their own, unless chained. `boxes` and
// `stories` are JSON list bodies.
std::string Project(const std::string& stories, const std::string& boxes, const std::string& items,
                    const std::string& paragraphFormats = R"({"styleSheet": 1})") {
  return R"({"format": "xthost project", "version": 1,
    "fonts": [{"id": 1, "name": "Courier New"}],
    "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
    "characterFormats": [{"font": 1, "size": 10, "colour": 1}, {"font": 1, "size": 20, "colour": 1}],
    "paragraphFormats": [)" +
         paragraphFormats + R"(],
    "styleSheets": [{"id": 1, "name": "Normal", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0},
                    {"id": 2, "name": "Other", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0}],
    "stories": [)" +
         stories + R"(], "items": [)" + boxes + R"(],
    "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [300, 400],
      "layers": [{"name": "Default"}], "masterSpreads": [],
      "spreads": [{"pages": [0, 0], "items": [)" +
         items + R"(]}]}]})";
}

std::string Story(int id, const std::string& text, int length, const std::string& paragraphs = "[0]",
                  const std::string& runs = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "text": ")" + text + R"(", "styleRuns": )" +
         (runs.empty() ? "[[0, " + std::to_string(length) + "]]" : runs) + R"(, "paragraphs": )" + paragraphs + "}";
}

std::string Box(int id, int story, const std::string& bounds, const std::string& more = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "kind": "text", "bounds": )" + bounds + R"(, "story": )" +
         std::to_string(story) + more + "}";
}

struct Line {
  std::int32_t start, length;
  Fixed top, left, right, height;
  std::int32_t paragraph;
  std::uint32_t flags;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << "{" << l.start << "," << l.length << " top " << l.top / 65536.0 << " left " << l.left / 65536.0
             << " right " << l.right / 65536.0 << " height " << l.height / 65536.0 << " p" << l.paragraph << " f"
             << l.flags << "}";
}

class LineLayout : public GeometryTest {
 protected:
  // The box's line records through the host's entry, and its text offset.
  std::vector<Line> Lines(std::int32_t box, std::int32_t* offset = nullptr) {
    const std::uint32_t handle = host.State().objects.NewHandle(0);
    std::int32_t textOffset = -1;
    EXPECT_EQ(Entry<xtapi::ltye::GetLineRecords>()(box, handle, &textOffset), 0);
    const std::vector<std::uint8_t> bytes = *host.State().objects.handles.Find(handle);
    host.State().objects.handles.Remove(handle);
    EXPECT_EQ(bytes.size() % sizeof(XTLineRecord), 0u);
    std::vector<Line> lines;
    for (std::size_t at = 0; at + sizeof(XTLineRecord) <= bytes.size(); at += sizeof(XTLineRecord)) {
      XTLineRecord record;
      std::memcpy(&record, bytes.data() + at, sizeof record);
      lines.push_back({record.start, record.length, record.top, record.left, record.right, record.height,
                       record.paragraph, record.flags});
    }
    if (offset) *offset = textOffset;
    return lines;
  }
  xtapi::XTFixedRect Bounds(std::int32_t box, bool overflowing, std::int32_t mode = xtapi::kRotatedBounds) {
    xtapi::XTFixedRect rect{};
    const auto entry = overflowing ? Entry<xtapi::ltye::GetBoxObsBBox>() : Entry<xtapi::ltye::GetBoxBBox>();
    EXPECT_EQ(entry(box, mode, &rect), 0);
    return rect;
  }
};

constexpr std::uint32_t kStart = xtapi::kLineParagraphStart;
constexpr std::uint32_t kEnd = xtapi::kLineParagraphEnd;

TEST_F(LineLayout, LinesWrapAtTheLastSpaceThatFitsAndBreakAt11_12And13) {
  OpenText(Project(Story(1, "aaa bbb ccc ddd eee fff", 23) + "," +
                       Story(2, "ab\\u000bcd\\u000cef\\rgh", 11, "[0, 0]") + "," +
                       Story(3, "abcdefghijklmnopqrst", 20) + "," + Story(4, "aaaaaaaaaaaaaaaa bb", 19),
                   Box(1, 1, "[0, 0, 100, 100]") + "," + Box(2, 2, "[0, 100, 100, 200]") + "," +
                       Box(3, 3, "[100, 0, 200, 100]") + "," + Box(4, 4, "[100, 100, 200, 200]"),
                   "1, 2, 3, 4"));
  const Fixed h = FixedFromInt(12);
  // 16 characters fit in 100 points; "eee" does not, so the line ends after the space before it.
  EXPECT_EQ(Lines(1), (std::vector<Line>{{0, 16, 0, 0, M10(15), h, 0, kStart}, {16, 7, h, 0, M10(7), h, 0, 0}}));
  // Each break ends its line and takes no room; 13 also ends the paragraph.
  EXPECT_EQ(Lines(2), (std::vector<Line>{{0, 3, 0, 0, M10(2), h, 0, kStart},
                                         {3, 3, h, 0, M10(2), h, 0, 0},
                                         {6, 3, 2 * h, 0, M10(2), h, 0, kEnd},
                                         {9, 2, 3 * h, 0, M10(2), h, 1, kStart}}));
  // A word longer than the line is cut where the line is full.
  EXPECT_EQ(Lines(3), (std::vector<Line>{{0, 16, 0, 0, M10(16), h, 0, kStart}, {16, 4, h, 0, M10(4), h, 0, 0}}));
  // A space that does not fit hangs at the end of the line.
  EXPECT_EQ(Lines(4), (std::vector<Line>{{0, 17, 0, 0, M10(16), h, 0, kStart}, {17, 2, h, 0, M10(2), h, 0, 0}}));
}

TEST_F(LineLayout, ALineIsAsHighAsTheStylesOfTheCharactersItKeeps) {
  // 10-point text, then 20-point text that does not fit on the first line:
  // cut before its first character, or broken at the last space before it.
  OpenText(Project(Story(1, "aaaaaaaaaaaaaaabb cc", 20, "[0]", "[[0, 15], [1, 5]]") + "," +
                       Story(2, "aaaaaaaaaa bbbb", 15, "[0]", "[[0, 11], [1, 4]]"),
                   Box(1, 1, "[0, 0, 100, 100]") + "," + Box(2, 2, "[0, 100, 100, 200]"), "1, 2"));
  const Fixed h = FixedFromInt(12);
  const Fixed h20 = FixedFromInt(24);
  EXPECT_EQ(Lines(1), (std::vector<Line>{{0, 15, 0, 0, M10(15), h, 0, kStart}, {15, 5, h, 0, M20(5), h20, 0, 0}}));
  EXPECT_EQ(Lines(2), (std::vector<Line>{{0, 11, 0, 0, M10(10), h, 0, kStart}, {11, 4, h, 0, M20(4), h20, 0, 0}}));
}

TEST_F(LineLayout, IndentsLeadingAndParagraphSpacing) {
  // Inset 2; left indent 10, first indent 5, right indent 10; leading 20;
  // 6 before and 4 after a paragraph. The second paragraph's first line is
  // 20-point text: max(20, 24) high.
  OpenText(Project(Story(1, "p1 first line\\rp2 is longer than one line", 40, "[0, 0]", "[[0, 14], [1, 26]]"),
                   Box(1, 1, "[0, 0, 200, 120]", R"(, "inset": 2)"), "1",
                   R"({"styleSheet": 1, "leftIndent": 10, "firstIndent": 5, "rightIndent": 10,
                       "leading": 20, "spaceBefore": 6, "spaceAfter": 4})"));
  // Room: first lines 120 - 2 - 10 - 17 = 91 points, the others 96.
  // "p1 first line" is 13 characters of 6.02 points; "p2 is" 5 of 12.04
  // points, then "longer than" 11 of 12.04 (too wide: "longer" alone),
  // "than one"...
  const std::vector<Line> lines = Lines(1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (Line{0, 14, P(2), P(17), P(17) + M10(13), P(20), 0, kStart | kEnd}));
  // 2 + 20 + 4 after, + 6 before the next paragraph.
  EXPECT_EQ(lines[1], (Line{14, 6, P(32), P(17), P(17) + M20(5), P(24), 1, kStart}));  // "p2 is " (space hangs)
  EXPECT_EQ(lines[2], (Line{20, 7, P(56), P(12), P(12) + M20(6), P(24), 1, 0}));       // "longer "
  EXPECT_EQ(lines[3], (Line{27, 5, P(80), P(12), P(12) + M20(4), P(24), 1, 0}));       // "than "
  EXPECT_EQ(lines[4], (Line{32, 4, P(104), P(12), P(12) + M20(3), P(24), 1, 0}));      // "one "
  EXPECT_EQ(lines[5], (Line{36, 4, P(128), P(12), P(12) + M20(4), P(24), 1, 0}));      // "line"
}

TEST_F(LineLayout, TextFlowsThroughTheChainAndItsLastLineIsNotPlaced) {
  // Two boxes two lines high; five one-word paragraphs.
  OpenText(Project(Story(1, "l1\\rl2\\rl3\\rl4\\rl5", 14, "[0, 0, 0, 0, 0]") + "," + Story(2, "", 0),
                   Box(1, 1, "[0, 0, 24, 100]", R"(, "next": 2)") + "," + Box(2, 1, "[0, 400, 24, 500]") + "," +
                       Box(3, 2, "[50, 0, 100, 100]"),
                   "1, 2, 3"));
  const Fixed h = FixedFromInt(12);
  std::int32_t offset = -1;
  EXPECT_EQ(Lines(1, &offset),
            (std::vector<Line>{{0, 3, 0, 0, M10(2), h, 0, kStart | kEnd}, {3, 3, h, 0, M10(2), h, 1, kStart | kEnd}}));
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(Lines(2, &offset), (std::vector<Line>{{0, 3, 0, 0, M10(2), h, 2, kStart | kEnd},
                                                  {3, 3, h, 0, M10(2), h, 3, kStart | kEnd},
                                                  {6, 2, xtapi::kLineNotPlaced, 0, M10(2), h, 4, kStart}}));
  EXPECT_EQ(offset, 6);
  // An empty story: one record marked empty.
  EXPECT_EQ(Lines(3, &offset), (std::vector<Line>{{0, 0, xtapi::kLineEmpty, 0, 0, 0, 0, 0}}));

  // The first box sees no overflow; the last one grows by the line it cannot place.
  ASSERT_EQ(Entry<xtapi::ltye::SetCoordinateMode>()(xtapi::kSpreadCoordinates), 0);
  EXPECT_EQ(Bounds(1, true).bottom, FixedFromInt(24));
  EXPECT_EQ(Bounds(2, false).bottom, FixedFromInt(24));
  EXPECT_EQ(Bounds(2, true).bottom, FixedFromInt(36));
  EXPECT_EQ(Bounds(2, true).right, FixedFromInt(500));
  // In page coordinates box 2 stands 100 points into the second page.
  ASSERT_EQ(Entry<xtapi::ltye::SetCoordinateMode>()(xtapi::kPageCoordinates), 0);
  EXPECT_EQ(Bounds(2, false).left, FixedFromInt(100));
  EXPECT_EQ(Entry<xtapi::ltye::SetCoordinateMode>()(7), xtapi::kParamError);
  EXPECT_EQ(host.GetJournal().Details("set-coordinate-mode"), (std::vector<std::string>{"1", "0"}));

  // A longer story: edits and a taller box lay the text out again.
  const std::u16string more = u"\rl6";
  std::uint32_t story = 0, text = 0;
  std::int32_t length = 0, s = 0, e = 0;
  ASSERT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(1, &story, &length, &s, &e), 0);
  ASSERT_EQ(Entry<xtapi::xtyg::GetTextRef>()(story, &text), 0);
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(text, 14, more.data(), 3, 0), 0);
  EXPECT_EQ(Lines(2).back().start, 9);  // "l6" behind "l5", both not placed
  EXPECT_EQ(Lines(2).back().top, xtapi::kLineNotPlaced);
  auto& project = host.State().documents.Front()->project;
  ASSERT_TRUE(project.SetBounds(2, {0, FixedFromInt(400), FixedFromInt(48), FixedFromInt(500)}));
  EXPECT_EQ(Lines(2).back().top, 3 * h);
}

TEST_F(LineLayout, RotatedBoxesHaveTheUprightRectangleAroundThem) {
  OpenText(Project(Story(1, "x", 1), Box(1, 1, "[0, 0, 100, 200]", R"(, "angle": 90)"), "1"));
  ASSERT_EQ(Entry<xtapi::ltye::SetCoordinateMode>()(xtapi::kSpreadCoordinates), 0);
  const xtapi::XTFixedRect frame = Bounds(1, false, xtapi::kFrameBounds);
  EXPECT_EQ(frame.right, FixedFromInt(200));
  const xtapi::XTFixedRect turned = Bounds(1, false);
  EXPECT_EQ(turned.top, FixedFromInt(-50));
  EXPECT_EQ(turned.left, FixedFromInt(50));
  EXPECT_EQ(turned.bottom, FixedFromInt(150));
  EXPECT_EQ(turned.right, FixedFromInt(150));
  xtapi::XTFixedRect rect{};
  EXPECT_EQ(Entry<xtapi::ltye::GetBoxBBox>()(1, 3, &rect), xtapi::kParamError);
}

TEST_F(LineLayout, AttributesOfStoryRangesAndFixedPointText) {
  OpenText(Project(Story(1, "ab\\rcd\\ref", 8, "[0, 1, 0]", "[[0, 4], [1, 4]]"), Box(1, 1, "[0, 0, 100, 100]"), "1",
                   R"({"styleSheet": 1, "leading": 14.5, "spaceBefore": 2, "spaceAfter": 3}, {"styleSheet": 2})"));
  std::uint32_t story = 0;
  std::int32_t length = 0, s = 0, e = 0;
  ASSERT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(1, &story, &length, &s, &e), 0);
  const auto paragraph = Entry<xtapi::ltye::GetParagraphAttribute>();
  const auto character = Entry<xtapi::ltye::GetCharacterAttribute>();
  std::int32_t value = 0;
  const std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> cases[] = {
      {0, 2, xtapi::kParaLeading, P(14.5)}, {0, 2, xtapi::kParaSpaceBefore, P(2)}, {1, 1, xtapi::kParaSpaceAfter, P(3)},
      {3, 5, xtapi::kParaLeading, 0},       {0, 3, xtapi::kParaStyleSheet, 1},     {3, 6, xtapi::kParaStyleSheet, 2},
      {3, 7, xtapi::kParaStyleSheet, -1},   {0, 8, xtapi::kParaStyleSheet, -1}};
  for (const auto& [start, end, selector, expected] : cases) {
    ASSERT_EQ(paragraph(story, start, end, selector, &value), 0) << start << " " << selector;
    EXPECT_EQ(value, expected) << start << " " << selector;
  }
  EXPECT_EQ(paragraph(story, 0, 9, xtapi::kParaLeading, &value), xtapi::kParamError);
  EXPECT_EQ(paragraph(story, 0, 1, 0x20, &value), xtapi::kParamError);
  for (const auto& [at, size] : std::vector<std::pair<int, int>>{{0, 10}, {4, 20}, {8, 20}}) {
    ASSERT_EQ(character(story, at, at, xtapi::kCharFontSize, &value), 0);
    EXPECT_EQ(value, FixedFromInt(size)) << at;
  }
  EXPECT_EQ(character(story, 0, 1, 4, &value), xtapi::kParamError);

  char text[16];
  const auto toText = Entry<xtapi::ltye::FixedToText>();
  for (const auto& [fixed, expected] : std::vector<std::pair<Fixed, std::string>>{
           {P(12.5), "12,5"}, {P(-3.25), "-3,25"}, {FixedFromInt(7), "7"}, {0, "0"}}) {
    ASSERT_EQ(toText(fixed, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), expected);
  }
  EXPECT_EQ(toText(P(-3.25), text, 5), xtapi::kParamError);  // five characters and the terminator
}

}  // namespace
