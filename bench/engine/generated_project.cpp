/*
 * Builds an in-memory project for the benchmarks from the first `paragraphs` paragraphs of a
 * generated book. It sets up one font, one colour, a plain and a bold character format, one
 * paragraph format and style sheet, and a print layout with a master spread. The paragraphs are
 * cut into stories of `perStory` each, and each story is shown by its own text box on its own
 * spread. For each story the UTF-16 text, style runs and special runs are built side by side, with
 * offsets taken from the growing text length, then passed to Story::Make; its error message is
 * thrown on failure.
 */
#include "generated_project.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using namespace xthost::model;

Project GeneratedProject(const generated_book::BookText& text, int paragraphs, int perStory) {
  // A zero or negative perStory is rejected here because it would divide by zero, or count
  // wrongly, in the page count below.
  if (paragraphs > text.Paragraphs() || perStory < 1) throw std::invalid_argument("no such project");
  Project project;
  project.fonts[1] = {1, u"Arial", 0, 1252};
  project.colours[1] = {1, "Black", ColourModel::Rgb, {0, 0, 0}};
  CharFormat plain{1};
  plain.size = FixedFromInt(6);
  plain.colour = 1;
  CharFormat bold = plain;
  bold.style = kBold;
  project.charFormats.Add(plain);
  project.charFormats.Add(bold);
  ParaFormat normal;
  normal.styleSheet = 1;
  project.paraFormats.Add(normal);
  project.styleSheets.push_back({1, u"Normal", StyleSheetKind::Paragraph, 0, 0});
  Layout layout;
  layout.name = "Print";
  // Every layout has a master page; each page here is based on it.
  layout.masterSpreads.push_back({"A-Master A", {{0}}, {}});
  // Ceiling division: 250 paragraphs at 100 a story give (250 + 99) / 100 = 3 pages, and the last
  // page holds paragraphs 200 to 249.
  const int pages = (paragraphs + perStory - 1) / perStory;
  for (int page = 0; page < pages; ++page) {
    std::u16string units;
    std::vector<StyleRun> styles;
    std::vector<SpecialRun> specials;
    const int first = page * perStory;
    const int last = std::min(paragraphs, first + perStory);
    for (int p = first; p < last; ++p) {
      const auto start = static_cast<std::int32_t>(units.size());
      char id[16];
      // "%8d" right-aligns the 1-based number in eight columns. Each of the eight chars is widened
      // into the text after U+FEFF, so the special run at `start` covers 9 units.
      std::snprintf(id, sizeof id, "%8d", p + 1);
      units += u'\uFEFF';
      units.append(id, id + 8);
      specials.push_back({start, {9, kRunObject, 136}});
      // Paragraphs 0, 10, 20 and so on get a hidden span. The start run sits on its first U+0004
      // and the end run on its last, which is why the end offset is size minus one.
      if (p % 10 == 0) {
        specials.push_back({static_cast<std::int32_t>(units.size()), {1, kRunHiddenStart}});
        units += u"\u0004note\u0004";
        specials.push_back({static_cast<std::int32_t>(units.size()) - 1, {1, kRunHiddenEnd}});
      }
      units += text.Paragraph(p);
      // The plain run covers everything since `start`, including the marker and any hidden span;
      // bold then covers the 5 units of " bold" and plain covers the 1-unit break.
      styles.push_back({0, static_cast<std::int32_t>(units.size()) - start});
      units += u" bold";
      styles.push_back({1, 5});
      units += u'\r';
      styles.push_back({0, 1});
    }
    std::string error;
    // One zero per paragraph plus one more, so a 100-paragraph story passes 101 entries.
    auto story = Story::Make(units, styles, specials, std::vector<std::uint16_t>(last - first + 1, 0), error);
    if (!story) throw std::runtime_error(error);
    project.stories.emplace(page + 1, std::move(*story));
    Item box;
    box.id = page + 1;
    box.story = page + 1;
    box.bounds = {FixedFromInt(36), FixedFromInt(36), FixedFromInt(766), FixedFromInt(576)};
    project.items.emplace(box.id, box);
    layout.spreads.push_back({"", {{1}}, {box.id}});
  }
  project.layouts.push_back(layout);
  return project;
}

}  // namespace bench
