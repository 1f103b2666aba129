#include "engine_fixture.h"

#include "PluginOptions.h"

namespace engine_tests {

// Story 1: "Intro " then hidden "note" between markers at 6 and 11, " mid ",
// the same hidden text again (17, 22), " box " with box 4 anchored at 28,
// " end".
const char* const kEngineProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial", "codePage": 1252}, {"id": 2, "name": "Times New Roman", "codePage": 1252},
            {"id": 5, "name": "MS Mincho", "script": 1, "codePage": 932},
            {"id": 6, "name": "Caf\u00e9 Sans", "codePage": 1252}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]},
              {"id": 2, "name": "Red", "model": "rgb", "values": [200, 16, 46]},
              {"id": 3, "name": "Blue", "model": "cmyk", "values": [100, 60, 0, 0]},
              {"id": 4, "name": "RGB_00FF80", "model": "rgb", "values": [0, 255, 128]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1},
                       {"font": 2, "size": 14, "style": ["bold"], "colour": 2},
                       {"font": 2, "size": 14, "style": ["bold", "italic", "wordUnderline", "smallCaps", "strikeThrough"],
                        "colour": 4, "kerning": 1.5, "tracking": -2, "baselineShift": 2}],
  "paragraphFormats": [{"styleSheet": 2}, {"styleSheet": 1, "alignment": "centre"}],
  "styleSheets": [{"id": 1, "name": "Normal 2", "kind": "paragraph", "characterFormat": 1, "paragraphFormat": 1},
                  {"id": 2, "name": "Normal", "kind": "paragraph", "characterFormat": 0, "paragraphFormat": 0}],
  "stories": [
    {"id": 1, "text": "Intro \u0004note\u0004 mid \u0004note\u0004 box \u0005 end", "styleRuns": [[0, 33]],
     "paragraphs": [0],
     "specials": [{"at": 6, "kind": "hiddenStart"}, {"at": 11, "kind": "hiddenEnd"},
                  {"at": 17, "kind": "hiddenStart"}, {"at": 22, "kind": "hiddenEnd"},
                  {"at": 28, "kind": "object", "item": 4}]},
    {"id": 2, "text": "Second", "styleRuns": [[1, 6]], "paragraphs": [0]},
    {"id": 4, "text": "Anchored", "styleRuns": [[0, 8]], "paragraphs": [0]},
    {"id": 5, "text": "Master A", "styleRuns": [[0, 8]], "paragraphs": [0]},
    {"id": 6, "text": "Master B", "styleRuns": [[0, 8]], "paragraphs": [0]},
    {"id": 7, "text": "Rich", "styleRuns": [[2, 4]], "paragraphs": [0]},
    {"id": 9, "text": "Plain text", "styleRuns": [[0, 10]], "paragraphs": [0]}
  ],
  "items": [{"id": 1, "kind": "text", "bounds": [72, 72, 200, 300], "story": 1},
            {"id": 2, "kind": "text", "bounds": [300, 72, 400, 300], "story": 2, "next": 3},
            {"id": 3, "kind": "text", "bounds": [500, 72, 600, 300], "story": 2},
            {"id": 4, "kind": "text", "bounds": [0, 0, 20, 80], "story": 4},
            {"id": 5, "kind": "text", "bounds": [20, 20, 60, 300], "story": 5},
            {"id": 6, "kind": "text", "bounds": [20, 20, 60, 300], "story": 6},
            {"id": 7, "kind": "picture", "bounds": [620, 72, 700, 300]},
            {"id": 8, "kind": "text", "bounds": [700, 72, 720, 300], "story": 7},
            {"id": 9, "kind": "text", "bounds": [720, 72, 740, 300], "story": 9}],
  "layouts": [{"name": "Print", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [{"name": "A-Master A", "pages": [0], "items": [5]},
                                 {"name": "B-Master B", "pages": [0], "items": [6]}],
               "spreads": [{"pages": [1], "items": [1, 2, 3, 7, 8, 9]}]}]
})";

EngineTest::EngineTest() {
  previousSink_ = SetDebugTraceSink([this](const DebugReport& report) { reports_.push_back(report.text); });
}

EngineTest::~EngineTest() { SetDebugTraceSink(previousSink_); }

xthost::model::OpenProject& EngineTest::OpenProject(const std::string& json) {
  WriteProject("C:\\engine.qxp", json);
  Start();
  project = &OpenInHost("C:\\engine.qxp");
  return *project;
}

std::vector<std::uint8_t> EngineTest::ItemData(std::int32_t item, std::uint32_t tag) {
  const auto& data = project->project.items.at(item).itemData;
  const auto found = data.find(tag);
  return found == data.end() ? std::vector<std::uint8_t>{} : found->second;
}

void EngineTest::SetOptions(const std::string& ini) {
  sandbox().WriteFile("C:\\XTensions\\durno.ini", ini);
  ASSERT_TRUE(GlobalPluginOptions().Load("C:\\XTensions\\durno.ini"));
}

std::vector<std::string> EngineTest::TakeReports() { return std::exchange(reports_, {}); }

}  // namespace engine_tests
