// How the host sets text, computed by hand from the widths of the DejaVu
// faces (thousandths of the em): each format's face, size, placement,
// tracking, kerning and scale; alignment; tab stops; anchored items; soft
// hyphens, "indent here" and hidden content. Monospace text (DejaVu Sans Mono, 602 a
// character) keeps the sums short: 6.02 points a character at 10 points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "geometry_fixture.h"
#include "model/LineLayout.h"

namespace {

using host_geometry::GeometryTest;
using xthost::model::BoxLines;
using xthost::model::FixedToPoints;
using xthost::model::LaidLine;

constexpr double kMono = 6.02;  // points a character at 10 points

// A project of one page whose boxes (100 points high) each show a story of
// their own. Fonts: 1 sans-serif, 2 serif, 3 monospace; `formats` and
// `paragraphs` are JSON list bodies.
std::string Project(const std::string& formats, const std::string& paragraphs, const std::string& stories,
                    const std::string& boxes, const std::string& items) {
  return R"({"format": "xthost project", "version": 1,
    "fonts": [{"id": 1, "name": "Arial"}, {"id": 2, "name": "Times New Roman"}, {"id": 3, "name": "Courier New"}],
    "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
    "characterFormats": [)" +
         formats + R"(], "paragraphFormats": [)" + paragraphs + R"(],
    "styleSheets": [], "stories": [)" +
         stories + R"(], "items": [)" + boxes + R"(],
    "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [600, 800],
      "layers": [{"name": "Default"}], "masterSpreads": [], "spreads": [{"pages": [0], "items": [)" +
         items + R"(]}]}]})";
}

// A story in one format, in style runs of `cut` characters (one run for 0).
std::string Story(int id, const std::u16string& text, int format = 0, int paragraph = 0,
                  const std::string& more = "", std::size_t cut = 0) {
  std::string json;
  for (const char16_t c : text) {
    if (c < 0x20 || c > 0x7E || c == u'"' || c == u'\\') {
      static constexpr char kHex[] = "0123456789abcdef";
      json += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) json += kHex[(c >> shift) & 0xF];
    } else {
      json += static_cast<char>(c);
    }
  }
  std::string runs;
  const std::size_t step = cut == 0 ? std::max<std::size_t>(text.size(), 1) : cut;
  for (std::size_t at = 0; at < std::max<std::size_t>(text.size(), 1); at += step) {
    runs += (at ? ", [" : "[") + std::to_string(format) + ", " + std::to_string(std::min(step, text.size() - at)) + "]";
  }
  return R"({"id": )" + std::to_string(id) + R"(, "text": ")" + json + R"(", "styleRuns": [)" + runs +
         R"(], "paragraphs": [)" + std::to_string(paragraph) + "]" + more + "}";
}

std::string Box(int id, int width, const std::string& more = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "kind": "text", "bounds": [0, 0, 100, )" + std::to_string(width) +
         R"(], "story": )" + std::to_string(id) + more + "}";
}

class TextSetting : public GeometryTest {
 protected:
  const BoxLines Lines(std::int32_t box) {
    return xthost::model::LayOutBox(host.State().documents.Front()->project, box);
  }
  // Where each character of a box's first line stands.
  std::vector<double> Places(std::int32_t box, std::size_t line = 0) {
    const auto& project = host.State().documents.Front()->project;
    const BoxLines lines = Lines(box);
    xthost::model::LinePlacer placer(project, *project.FindStory(project.FindItem(box)->story));
    placer.SetBox(*project.FindItem(box), 0, 0);
    std::vector<double> places;
    for (const auto& placed : placer.Place(lines.lines.at(line))) places.push_back(FixedToPoints(placed.x));
    return places;
  }
};

double Width(const LaidLine& line) { return FixedToPoints(line.right) - FixedToPoints(line.left); }

TEST_F(TextSetting, EachFormatSetsItsFaceSizePlacementTrackingAndScale) {
  struct Case {
    const char* format;
    const char16_t* text;
    double width;
  };
  // DejaVu Sans: a 612, b 634, A 684, B 686; bold a 674, b 715; serif a 596,
  // b 640; serif bold italic a 647, b 699.
  const Case cases[] = {
      {R"("font": 1)", u"ab", 12.46},
      {R"("font": 1, "style": ["bold"])", u"ab", 13.89},
      {R"("font": 1, "style": ["italic"])", u"ab", 12.46},
      {R"("font": 1, "style": ["bold", "italic"])", u"ab", 13.89},
      {R"("font": 2)", u"ab", 12.36},
      {R"("font": 2, "style": ["bold", "italic"])", u"ab", 13.46},
      {R"("font": 3, "style": ["bold"])", u"ab", 2 * kMono},
      {R"("font": 1, "size": 20)", u"ab", 24.92},
      {R"("font": 1, "style": ["allCaps"])", u"ab", 13.70},
      {R"("font": 1, "style": ["smallCaps"])", u"Ab", 6.84 + 6.86 * 0.75},
      {R"("font": 1, "style": ["superior"])", u"ab", 6.23},
      {R"("font": 1, "style": ["superscript"])", u"ab", 12.46},
      {R"("font": 1, "tracking": 20)", u"ab", 14.46},  // 20/200 em: 1 point after each
      {R"("font": 1, "kerning": -10)", u"ab", 11.46},
      {R"("font": 1, "scale": 50)", u"ab", 6.23},
      {R"("font": 1, "scale": 200, "tracking": 20)", u"ab", 28.92},
      {R"("font": 1, "shade": 50)", u"\u00E9\u043B\u2014", 6.15 + 6.39 + 10},  // other scripts, an em dash
  };
  std::string formats, stories, boxes, items;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const int id = static_cast<int>(k) + 1;
    const bool sized = std::string(cases[k].format).find("size") != std::string::npos;
    formats += std::string(k ? "," : "") + (sized ? R"({"colour": 1, )" : R"({"size": 10, "colour": 1, )") +
               cases[k].format + "}";
    stories += std::string(k ? "," : "") + Story(id, cases[k].text, static_cast<int>(k));
    boxes += std::string(k ? "," : "") + Box(id, 200);
    items += std::string(k ? "," : "") + std::to_string(id);
  }
  OpenText(Project(formats, "{}", stories, boxes, items));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const BoxLines lines = Lines(static_cast<int>(k) + 1);
    ASSERT_EQ(lines.lines.size(), 1u) << cases[k].format;
    EXPECT_NEAR(Width(lines.lines[0]), cases[k].width, 1e-4) << cases[k].format;
  }
  // A line stands its largest descent (235/1000 em) above its bottom.
  const LaidLine plain = Lines(1).lines[0];
  EXPECT_NEAR(FixedToPoints(plain.height), 12, 1e-4);
  EXPECT_NEAR(FixedToPoints(plain.baseline), 12 - 2.35, 1e-4);
  EXPECT_NEAR(FixedToPoints(Lines(8).lines[0].baseline), 24 - 4.7, 1e-4);
}

TEST_F(TextSetting, AlignmentMovesOrWidensTheLine) {
  // 16 characters fit in 100 points: "aa bb cc dd ee " (84.28 shown), then
  // "ff gg" (30.1), the story's last line.
  const char16_t* const text = u"aa bb cc dd ee ff gg";
  OpenText(Project(R"({"font": 3, "size": 10, "colour": 1})",
                   R"({"alignment": "left"}, {"alignment": "centre"}, {"alignment": "right"},
                      {"alignment": "justified"}, {"alignment": "forced"})",
                   Story(1, text, 0, 0) + "," + Story(2, text, 0, 1) + "," + Story(3, text, 0, 2) + "," +
                       Story(4, text, 0, 3) + "," + Story(5, text, 0, 4) + "," +
                       Story(6, u"aa bb\u0007cc dd ee ff gg", 0, 3),
                   Box(1, 100) + "," + Box(2, 100) + "," + Box(3, 100) + "," + Box(4, 100) + "," + Box(5, 100) +
                       "," + Box(6, 100),
                   "1, 2, 3, 4, 5, 6"));
  const double first = 14 * kMono, last = 5 * kMono;
  struct Case {
    int box;
    double left[2];
    double right[2];
    double extra[2];  // each space's
  };
  const Case cases[] = {
      {1, {0, 0}, {first, last}, {0, 0}},
      {2, {(100 - first) / 2, (100 - last) / 2}, {(100 + first) / 2, (100 + last) / 2}, {0, 0}},
      {3, {100 - first, 100 - last}, {100, 100}, {0, 0}},
      // The spaces inside the first line share the room; the last line stays.
      {4, {0, 0}, {100, last}, {(100 - first) / 4, 0}},
      {5, {0, 0}, {100, 100}, {(100 - first) / 4, 100 - last}},
  };
  for (const Case& c : cases) {
    const BoxLines lines = Lines(c.box);
    ASSERT_EQ(lines.lines.size(), 2u) << c.box;
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(FixedToPoints(lines.lines[k].left), c.left[k], 1e-4) << c.box << " " << k;
      EXPECT_NEAR(FixedToPoints(lines.lines[k].right), c.right[k], 1e-4) << c.box << " " << k;
      EXPECT_NEAR(FixedToPoints(lines.lines[k].spaceExtra), c.extra[k], 1e-4) << c.box << " " << k;
    }
  }
  // The widened spaces move the words after them.
  EXPECT_NEAR(Places(4)[3], 3 * kMono + (100 - first) / 4, 1e-4);
  // A line ended by a break is not widened.
  EXPECT_EQ(Lines(6).lines[0].spaceExtra, 0);
}

TEST_F(TextSetting, TabsMoveToTheirStops) {
  OpenText(Project(R"({"font": 3, "size": 10, "colour": 1})",
                   R"({"tabs": [{"position": 50}, {"position": 120, "alignment": "right"},
                                {"position": 160, "alignment": "centre", "fill": "."}]},
                      {"tabs": [{"position": 60, "alignment": "right"}, {"position": 100}]})",
                   Story(1, u"a\tb\tcc\tdd\te", 0, 0) + "," + Story(2, u"aaaaaa\tbbbbbbbbbb", 0, 1) + "," +
                       Story(3, u"aaaaaaaaaaaaaaaaaaaaaaaaa\tb", 0, 1),
                   Box(1, 300, R"(, "inset": 4)") + "," + Box(2, 300) + "," + Box(3, 300), "1, 2, 3"));
  const std::vector<double> places = Places(1);
  ASSERT_EQ(places.size(), 11u);
  EXPECT_NEAR(places[2], 4 + 50, 1e-4);                     // left stop: b begins at it
  EXPECT_NEAR(places[4], 4 + 120 - 2 * kMono, 1e-4);        // right stop: cc ends at it
  EXPECT_NEAR(places[7], 4 + 160 - kMono, 1e-4);            // centred stop: dd centres on it
  EXPECT_NEAR(places[10], 4 + 180, 1e-4);                   // past the stops: every 36 points
  const auto& project = host.State().documents.Front()->project;
  xthost::model::LinePlacer placer(project, *project.FindStory(1));
  placer.SetBox(*project.FindItem(1), 0, 0);
  EXPECT_EQ(placer.Place(Lines(1).lines[0])[6].set.shown, u'.');  // the centred stop's fill
  // A right stop that what follows cannot reach is passed over.
  EXPECT_NEAR(Places(2)[7], 100, 1e-4);
  // Past every stop of the paragraph: the next multiple of 36.
  EXPECT_NEAR(Places(3)[26], 180, 1e-4);
}

TEST_F(TextSetting, AnchoredItemsSoftHyphensIndentHereAndHiddenContent) {
  OpenText(Project(R"({"font": 3, "size": 10, "colour": 1})", "{}",
                   Story(1, u"x\u0005y", 0, 0, R"(, "specials": [{"at": 1, "kind": "object", "item": 9}])") + "," +
                       Story(2, u"aaaaaa\u001fbbbbbb") + "," + Story(3, u"ab\u001ecdefghijklmno pq") + "," +
                       Story(4, u"ab\u0004note\u0007\u0004cd", 0, 0,
                             R"(, "specials": [{"at": 2, "kind": "hiddenStart"}, {"at": 8, "kind": "hiddenEnd"}])") +
                       "," + Story(9, u""),
                   Box(1, 200) + "," + Box(2, 60) + "," + Box(3, 60) + "," + Box(4, 200) +
                       R"(, {"id": 9, "kind": "text", "bounds": [0, 0, 20, 30], "story": 9})",
                   "1, 2, 3, 4"));
  // The anchored item is as wide as it is; it stands on the baseline, the
  // line growing to hold it above its descent.
  const LaidLine anchored = Lines(1).lines.at(0);
  EXPECT_NEAR(Width(anchored), 2 * kMono + 30, 1e-4);
  EXPECT_NEAR(FixedToPoints(anchored.height), 20 + 2.35, 1e-4);
  EXPECT_NEAR(FixedToPoints(anchored.baseline), 20, 1e-4);
  // The line breaks at the soft hyphen, which then shows.
  const BoxLines hyphenated = Lines(2);
  ASSERT_EQ(hyphenated.lines.size(), 2u);
  EXPECT_EQ(hyphenated.lines[0].length, 7);
  EXPECT_TRUE(hyphenated.lines[0].hyphen);
  EXPECT_NEAR(Width(hyphenated.lines[0]), 7 * kMono, 1e-4);
  EXPECT_NEAR(Width(hyphenated.lines[1]), 6 * kMono, 1e-4);
  // The paragraph's later lines begin where "indent here" stands.
  const BoxLines indented = Lines(3);
  ASSERT_EQ(indented.lines.size(), 3u);
  EXPECT_EQ(indented.lines[0].left, 0);
  EXPECT_EQ(indented.lines[0].length, 10);
  EXPECT_NEAR(FixedToPoints(indented.lines[1].left), 2 * kMono, 1e-4);
  EXPECT_EQ(indented.lines[1].length, 7);  // "jklmno "
  EXPECT_NEAR(FixedToPoints(indented.lines[2].left), 2 * kMono, 1e-4);
  // Hidden content, its markers and a break inside it take no room.
  const BoxLines hidden = Lines(4);
  ASSERT_EQ(hidden.lines.size(), 1u);
  EXPECT_NEAR(Width(hidden.lines[0]), 4 * kMono, 1e-4);
}

TEST_F(TextSetting, TextIsWrappedAlikeInOneStyleRunOrInMany) {
  // Long stretches of plain text are set many characters at a time; cut
  // into runs of a few characters each, the same text is set one by one.
  // Both must give the same lines: where they break, what spaces they
  // widen, what trails them.
  const std::u16string text =
      u"Which all carefully, time on at chapter a printer  after a typeface there to mountain. To garden "
      u"text S\u00e3o, of all, may, paper.   Edition some evening of or returned the which, with? "
      u"Antidisestablishmentarianismwithoutanybreakatall and more words follow here, "
      u"to wrap again\u0009and again. iiiiiiiiiiiiiiiiiiii lllllllllllllllllllllll                     x";
  const char* const formats[] = {
      R"({"font": 1, "size": 10, "colour": 1})",
      R"({"font": 2, "size": 7, "colour": 1, "style": ["noBreak"]})",
      // Narrow letters move the pen back.
      R"({"font": 1, "size": 10, "colour": 1, "tracking": -100})",
      R"({"font": 1, "size": 9, "colour": 1, "style": ["smallCaps"]})",
  };
  const int widths[] = {3, 41, 73, 100, 157, 400};
  std::string formatList, stories, boxes, items;
  int id = 0;
  for (std::size_t f = 0; f < std::size(formats); ++f) {
    formatList += std::string(f ? "," : "") + formats[f];
    for (const int width : widths) {
      const int paragraph = id / 2 % 2;
      for (const std::size_t cut : {std::size_t{0}, std::size_t{3}}) {
        ++id;
        stories += std::string(id > 1 ? "," : "") + Story(id, text, static_cast<int>(f), paragraph, "", cut);
        boxes += std::string(id > 1 ? "," : "") + Box(id, width);
        items += std::string(id > 1 ? ", " : "") + std::to_string(id);
      }
    }
  }
  OpenText(Project(formatList, R"({"alignment": "justified"}, {"alignment": "right"})", stories, boxes, items));
  for (int box = 1; box < id; box += 2) {
    const BoxLines whole = Lines(box);
    const BoxLines cut = Lines(box + 1);
    ASSERT_GT(whole.lines.size(), 0u);
    EXPECT_EQ(whole.lines, cut.lines) << "box " << box;
  }
}

TEST_F(TextSetting, LettersPastAsciiAreLaidOutAsTheyArePlaced) {
  // The layout sets the characters below 256 from its tables, the placer
  // (what the PDF draws) sets those past ASCII one by one: capitals of
  // other letters, small capitals, a soft hyphen (no width inside a line),
  // a no-break space and a control character both measure alike.
  const std::u16string text = u"\u00e0\u00e9\u00ef\u00f4\u00fc\u00ff \u00b5\u00df\u00f1\u00adx\u00a0y\u0085z Ab";
  OpenText(Project(R"({"font": 1, "size": 10, "colour": 1}, {"font": 2, "size": 9, "colour": 1, "style": ["allCaps"]},
                      {"font": 1, "size": 11, "colour": 1, "style": ["smallCaps"]})",
                   "{}", Story(1, text, 0) + "," + Story(2, text, 1) + "," + Story(3, text, 2),
                   Box(1, 400) + "," + Box(2, 400) + "," + Box(3, 400), "1, 2, 3"));
  const auto& project = host.State().documents.Front()->project;
  for (int box = 1; box <= 3; ++box) {
    const BoxLines lines = Lines(box);
    ASSERT_EQ(lines.lines.size(), 1u) << box;
    xthost::model::LinePlacer placer(project, *project.FindStory(box));
    placer.SetBox(*project.FindItem(box), 0, 0);
    std::int64_t advances = 0;
    for (const auto& placed : placer.Place(lines.lines[0])) advances += placed.set.advance;
    EXPECT_EQ(lines.lines[0].right - lines.lines[0].left, advances) << box;
  }
}

TEST_F(TextSetting, StretchesSetTheirCharactersAsSetDoes) {
  // A story of every kind of text run, its style runs (two formats, in
  // turn) cut across them: each character's stretch has its style; in a
  // plain stretch its common characters are what the quick tables say, in a
  // silent one they show nothing. Plain and marked text outside hidden
  // content is plain; opcode text and hidden content are silent; page
  // numbers and anchored items are neither.
  struct Piece {
    std::u16string text;
    std::string special;  // its special run, "" for plain text
    bool plain;
    bool silent;
  };
  const Piece pieces[] = {
      {u"\ufeff  7", R"("kind": "opcode", "opcode": 136)", false, true},
      {u"ab cd ", "", true, false},
      {u"\u0004hid", R"("kind": "hiddenStart")", false, true},
      {u" den", "", false, true},  // plain text, hidden between the markers
      {u"\u0004", R"("kind": "hiddenEnd")", false, true},
      {u"ef gh", R"("kind": "opcode", "opcode": 305419776)", true, false},
      {u"\u0002", R"("kind": "pageCurrent")", false, false},
      {u"ij\r", "", true, false},
      {u"\u0005", R"("kind": "object", "item": 9)", false, false},
      {u" kl\u00e9 mn", "", true, false},
  };
  std::u16string text;
  std::string specials;
  std::vector<bool> plain, silent;
  for (const Piece& piece : pieces) {
    if (!piece.special.empty()) {
      specials += std::string(specials.empty() ? "" : ", ") + R"({"at": )" + std::to_string(text.size()) +
                  (piece.text.size() > 1 ? R"(, "length": )" + std::to_string(piece.text.size()) : "") + ", " +
                  piece.special + "}";
    }
    text += piece.text;
    plain.insert(plain.end(), piece.text.size(), piece.plain);
    silent.insert(silent.end(), piece.text.size(), piece.silent);
  }
  std::string runs;
  for (std::size_t at = 0; at < text.size(); at += 3) {
    runs += std::string(at ? ", [" : "[") + std::to_string(at / 3 % 2) + ", " +
            std::to_string(std::min<std::size_t>(3, text.size() - at)) + "]";
  }
  std::string story = Story(1, text, 0, 0, R"(, "specials": [)" + specials + "]");
  const std::string oneRun = R"("styleRuns": [[0, )" + std::to_string(text.size()) + "]]";
  story.replace(story.find(oneRun), oneRun.size(), R"("styleRuns": [)" + runs + "]");
  story.replace(story.find(R"("paragraphs": [0])"), 17, R"("paragraphs": [0, 0])");
  OpenText(Project(R"({"font": 1, "size": 10, "colour": 1}, {"font": 2, "size": 7, "colour": 1, "style": ["bold"]})",
                   "{}", story + "," + Story(9, u""),
                   Box(1, 400) + R"(, {"id": 9, "kind": "text", "bounds": [0, 0, 20, 30], "story": 9})", "1"));
  const auto& project = host.State().documents.Front()->project;
  xthost::model::StorySetter setter(project, *project.FindStory(1));
  for (std::int32_t at = 0; at < static_cast<std::int32_t>(text.size()); ++at) {
    const auto stretch = setter.StretchAt(at);
    const char16_t c = text[static_cast<std::size_t>(at)];
    ASSERT_GT(stretch.end, at);
    EXPECT_EQ(&setter.Style(stretch.style), &setter.StyleAt(at)) << at;
    EXPECT_EQ(stretch.plain, plain[static_cast<std::size_t>(at)]) << at;
    EXPECT_EQ(stretch.silent, silent[static_cast<std::size_t>(at)]) << at;
    const auto set = setter.Set(at, 0);
    if (stretch.silent && c != 13) {
      EXPECT_EQ(set.setting, xthost::model::Setting::Nothing) << at;
      EXPECT_EQ(set.advance, 0) << at;
    }
    if (stretch.plain && xthost::model::StorySetter::IsQuick(c)) {
      EXPECT_EQ(set.setting, setter.QuickSetting(stretch.style, c)) << at;
      EXPECT_EQ(set.advance, setter.QuickAdvance(stretch.style, c)) << at;
    }
  }
}

}  // namespace
