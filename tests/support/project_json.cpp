/*
 * Builds JSON text for test projects by string concatenation. StoryJson and TextBoxJson make
 * single story and text-box objects, and ProjectJson splices comma-separated lists of them into a
 * fixed project with two fonts, six character formats, one style sheet and one print layout.
 * PagesProjectJson builds a project with no stories or items, only spreads of blank pages. No
 * argument is escaped, so callers pass text that is already in JSON form.
 */
#include "project_json.h"

namespace testing_support {

std::string StoryJson(int id, const std::string& text, int units, int format, const std::string& specials) {
  std::string formats = "[0";
  // Counts the two-character escape \r in the already escaped text, one more paragraph for each:
  // "One\\rTwo" gives "[0, 0]". Each search resumes two characters on.
  for (std::size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at + 2)) formats += ", 0";
  return R"({"id": )" + std::to_string(id) + R"(, "text": ")" + text + R"(", "styleRuns": [[)" +
         std::to_string(format) + ", " + std::to_string(units) + R"(]], "paragraphs": )" + formats + "]" +
         (specials.empty() ? "" : R"(, "specials": )" + specials) + "}";
}

std::string TextBoxJson(int id, int story, int top, const std::string& more, int height) {
  // The bounds are top, 36, top + height and 336, so top 100 with height 50 gives [100, 36, 150,
  // 336]. more is inserted right after the story id, so it must be empty or start with ", ".
  return R"({"id": )" + std::to_string(id) + R"(, "kind": "text", "bounds": [)" + std::to_string(top) + ", 36, " +
         std::to_string(top + height) + R"(, 336], "story": )" + std::to_string(story) + more + "}";
}

std::string ProjectJson(const std::string& stories, const std::string& items, const std::string& pageItems,
                        const std::string& masterA, const std::string& masterB) {
  // Each list argument is spliced between brackets as it is, so it must be empty or a list of
  // objects separated by commas.
  return R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial", "codePage": 1252}, {"id": 2, "name": "Times New Roman", "codePage": 1252}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}, {"font": 1, "size": 14, "style": ["bold"], "colour": 1},
                       {"font": 2, "size": 10, "style": ["italic"], "colour": 1},
                       {"font": 1, "size": 12, "colour": 1, "shade": 50},
                       {"font": 1, "size": 12, "colour": 1, "shade": 80},
                       {"font": 1, "size": 12, "colour": 1, "style": ["noBreak"]}],
  "paragraphFormats": [{"styleSheet": 1}],
  "styleSheets": [{"id": 1, "name": "Normal", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0}],
  "stories": [)" +
         stories +
         R"(],
  "items": [)" +
         items +
         R"(],
  "layouts": [{"name": "Print", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
    "masterSpreads": [{"name": "A-Master A", "pages": [0], "items": [)" +
         masterA + R"(]}, {"name": "B-Master B", "pages": [0], "items": [)" + masterB + R"(]}],
    "spreads": [{"pages": [1], "items": [)" +
         pageItems + "]}]}]}";
}

std::string PagesProjectJson(int pages, int perSpread) {
  std::string spreads;
  for (int first = 0; first < pages; first += perSpread) {
    spreads += std::string(first == 0 ? "" : ", ") + R"({"pages": [1)";
    // Each spread lists perSpread pages, and the last one fewer when pages is not a multiple: 5
    // pages at 2 per spread give [1, 1], [1, 1] and [1]. perSpread must be positive or the outer
    // loop never ends, and 0 pages give no spreads.
    for (int page = first + 1; page < first + perSpread && page < pages; ++page) spreads += ", 1";
    spreads += R"(], "items": []})";
  }
  return R"({"format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial", "codePage": 1252}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}], "paragraphFormats": [{}], "styleSheets": [],
  "stories": [], "items": [],
  "layouts": [{"name": "Print", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
    "masterSpreads": [{"name": "A-Master A", "pages": [0], "items": []}], "spreads": [)" +
         spreads + "]}]}";
}

}  // namespace testing_support
