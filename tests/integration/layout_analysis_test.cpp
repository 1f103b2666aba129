// The layout analysis, the working boxes, the story walker and the output
// callback inside the loaded plug-in (the probe build of Durno.xnt): which
// boxes get which story numbers, what one story of each kind becomes in a
// real container (read back through DN_KVL::Import), the formatting samples
// of the working boxes and their numbers, and the PDF output file named from
// the conversion.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "host_fixture.h"
#include "kvl/dn_kvl.h"
#include "model/HostState.h"
#include "model/LineLayout.h"

namespace {

using integration::HostFixture;

constexpr std::uint32_t kStoryIndexTag = 0x08414B42;
constexpr std::uint32_t kLinkedMarkerTag = 0x09414B42;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A JSON story of one format (`format`) and one paragraph per "\r".
std::string Story(int id, const std::string& text, int units, int format = 0, const std::string& specials = "") {
  int paragraphs = 1;
  for (std::size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at + 2)) ++paragraphs;
  std::string formats = "[0";
  for (int k = 1; k < paragraphs; ++k) formats += ", 0";
  return R"({"id": )" + std::to_string(id) + R"(, "text": ")" + text + R"(", "styleRuns": [[)" +
         std::to_string(format) + ", " + std::to_string(units) + R"(]], "paragraphs": )" + formats + "]" +
         (specials.empty() ? "" : R"(, "specials": )" + specials) + "}";
}

std::string TextBox(int id, int story, int top, const std::string& more = "", int height = 40) {
  return R"({"id": )" + std::to_string(id) + R"(, "kind": "text", "bounds": [)" + std::to_string(top) + ", 36, " +
         std::to_string(top + height) + R"(, 336], "story": )" + std::to_string(story) + more + "}";
}

std::string Project(const std::string& stories, const std::string& items, const std::string& pageItems,
                    const std::string& masterA = "", const std::string& masterB = "") {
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

// Text for the report of a container run: printable ASCII as it is, the
// rest as \xHH or \uHHHH.
std::string Escaped(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    char code[8];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(code, sizeof code, c < 0x100 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// "U"text"@codepage" for text runs, "S[name=value]" for special characters,
// "R[id type]" for reference points, "P[id]" for place holders; paragraphs
// apart by " / ".
std::string DescribeRuns(DN_KVL::Import::IStory& story) {
  std::string out;
  for (std::int32_t p = 0; Ref<DN_KVL::Import::IPara> para = story.OpenPara(p); ++p) {
    if (p > 0) out += " / ";
    for (std::int32_t r = 0; Ref<DN_KVL::Import::IRun> run = para->OpenRun(r); ++r) {
      if (r > 0) out += " ";
      switch (run->Kind()) {
        case DN_KVL::Import::RunUnicodes:
        case DN_KVL::Import::RunWideMultibytes: {
          std::u16string text;
          for (char16_t unit = 0; run->Get(&unit) == 2;) text += unit;
          out += (run->Kind() == DN_KVL::Import::RunUnicodes ? "U\"" : "W\"") + Escaped(text) + "\"@" +
                 Narrow(run->GetAttr(u"codepage"));
          break;
        }
        case DN_KVL::Import::RunSpecialChars: {
          out += "S[";
          for (kvl::CF_SpecialChar record; run->Get(&record) > 0;) {
            out += Narrow(run->String(record.m_NameRef));
            if (record.m_DataRef != -1) out += "=" + Narrow(run->String(record.m_DataRef));
            out += ";";
          }
          out += "]";
          break;
        }
        case DN_KVL::Import::RunRefPoints:
          for (kvl::CF_RefPoint record; run->Get(&record) > 0;) {
            out +=
                "R[" + std::to_string(record.m_ObjectFolderID) + " " + Narrow(run->String(record.m_RefTypeRef)) + "]";
          }
          break;
        case DN_KVL::Import::RunPlaceHolders:
          for (kvl::CF_PlaceHolder record; run->Get(&record) > 0;) {
            out += "P[" + std::to_string(record.m_ObjectFolderID) + "]";
          }
          break;
        default:
          out += "?";
      }
    }
  }
  return out;
}

class LayoutAnalysis : public testing::Test {
 protected:
  LayoutAnalysis() : fixture({}, DURNO_ENGINE_PROBE_PATH) {}
  void SetUp() override {
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    probe = reinterpret_cast<Probe>(dlsym(library, "DurnoProbeRun"));
    dlclose(library);
    ASSERT_NE(probe, nullptr);
  }
  void TearDown() override { fixture.host().Shutdown(); }

  void Open(const std::string& json) {
    std::ofstream(fixture.sandbox().Root() / "analysis.qxp") << json;
    const auto opened = fixture.host().State().documents.Open("C:\\analysis.qxp");
    ASSERT_TRUE(opened.project) << opened.error;
    project = opened.project;
  }
  std::string Run(const std::string& command) {
    char reply[1024] = {};
    probe(command.c_str(), reply, sizeof reply);
    return reply;
  }
  // The story number a box carries, or "-" for none.
  std::string Number(std::int32_t box) {
    const auto& data = project->project.items.at(box).itemData;
    const auto found = data.find(kStoryIndexTag);
    if (found == data.end()) return "-";
    std::int32_t value = 0;
    for (const std::uint8_t byte : found->second) value = (value << 8) | byte;
    return std::to_string(value);
  }
  std::vector<std::int32_t> WorkingBoxes() {
    std::vector<std::int32_t> boxes;
    for (const auto& [id, item] : project->project.items) {
      if (Number(id).starts_with("-") && Number(id) != "-") boxes.push_back(id);
    }
    return boxes;
  }

  using Probe = int (*)(const char*, char*, int);
  HostFixture fixture;
  Probe probe = nullptr;
  xthost::model::OpenProject* project = nullptr;
};

TEST_F(LayoutAnalysis, StoriesAreNumberedByWhatTheyHold) {
  const std::string stories =
      Story(1, "", 0) + "," + Story(2, Repeat(".", 19), 19) + "," + Story(3, Repeat(".", 20), 20) + "," +
      Story(4, Repeat(". ", 20), 40) + "," + Story(5, Repeat("-=", 20), 40) + "," + Story(6, Repeat("- =", 20), 60) +
      "," + Story(7, "  \\t \\r  ", 7) + "," +
      Story(8, "Holder \\u0005 end", 12, 0, R"([{"at": 7, "kind": "object", "item": 9}])") + "," +
      Story(9, "Inside", 6) + "," + Story(10, "Chained text", 12) + "," + Story(12, "", 0) + "," +
      Story(20, "Unused master text", 18) + "," + Story(21, "Used master", 11) + "," + Story(22, "Used master", 11);
  std::string items;
  const int order[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const int box : order) items += TextBox(box, box, 20 + 50 * box) + ",";
  items += R"({"id": 9, "kind": "text", "bounds": [0, 0, 20, 80], "story": 9},)";
  items += TextBox(10, 10, 470, R"(, "next": 11)") + "," + TextBox(11, 10, 520) + ",";
  items += TextBox(12, 12, 570, R"(, "data": {"0x09414B42": "ACAC"})") + ",";
  items += TextBox(20, 20, 20) + "," + TextBox(21, 21, 20) + "," + TextBox(22, 22, 620, R"(, "masterItem": 21)");
  Open(Project(stories, items, "1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 22", "21", "20"));

  // Stories 0-5 on the page (the anchored box before its holder, the chain
  // on its first box), 6 on the unused master B (spread 4); box 22 came from
  // master page 1.
  const std::string numbered = "7 | 2 6 9 8 10 22 20 | 6:4 | 1 |";
  EXPECT_EQ(Run("analyse"), numbered);
  const std::map<int, std::string> numbers = {{1, "-"},  {2, "0"},  {3, "-"},  {4, "-"},  {5, "-"},
                                              {6, "1"},  {7, "-"},  {8, "3"},  {9, "2"},  {10, "4"},
                                              {11, "-"}, {12, "-"}, {20, "6"}, {21, "-"}, {22, "5"}};
  for (const auto& [box, number] : numbers) EXPECT_EQ(Number(box), number) << box;
  EXPECT_FALSE(project->project.items.at(12).itemData.count(kLinkedMarkerTag));  // the partly linked box
  EXPECT_EQ(WorkingBoxes().size(), 2u);

  // Again: the same numbers, the working boxes deleted and made anew.
  EXPECT_EQ(Run("analyse"), numbered);
  for (const auto& [box, number] : numbers) EXPECT_EQ(Number(box), number) << box;
  EXPECT_EQ(WorkingBoxes().size(), 2u);
  EXPECT_EQ(fixture.Lines({"delete-box"}).size(), 2u);
  EXPECT_EQ(project->project.Check(), "");

  // The import's connection finds the same stories by their tags.
  EXPECT_EQ(Run("connect"), "connected 7 | 2 6 9 8 10 22 20 | 6:4 | |");
}

// One small story per row, exported run by run and read back through the
// container's import interface.
TEST_F(LayoutAnalysis, TheWalkerWritesEachKindOfRun) {
  struct Row {
    const char* what;
    std::string text;  // JSON text
    int units;
    int format;
    std::string specials;
    std::string runs;  // as read back
  };
  const std::vector<Row> rows = {
      {"a tab stays in its text run", "ab\\tcd", 5, 0, "", R"(U"ab\x09cd"@1200)"},
      {"a C1 control splits the text", "a\\u0085b", 3, 0, "", R"(U"a"@1200 W"\x85"@5 U"b"@1200)"},
      {"non-breaking space and hyphen", "a b-c", 5, 5, "", R"(U"a\xa0b\u2011c"@1200)"},
      {"30 then 28: one record", "x\\u001e\\u001cy", 4, 0, "", R"(U"x"@1200 S[tabulator=TempIndent;] U"y"@1200)"},
      {"28 alone: no run", "x\\u001cy", 3, 0, "", R"(U"x"@1200 U"y"@1200)"},
      {"characters that vanish", "p\\u0008q\\u0000r", 5, 0, "", R"(U"pqr"@1200)"},
      {"a group separator as a marker unit", "p\\u001dq", 3, 0, "", R"(U"p"@1200 U"\x1d"@5 U"q"@1200)"},
      {"page numbers", "P\\u0002\\u0001", 3, 0, R"([{"at": 1, "kind": "pageCurrent"}, {"at": 2, "kind": "pageLast"}])",
       R"(U"P"@1200 S[page_number=Curr;] S[page_number=Last;])"},
      {"an anchored box", "A\\u0005B", 3, 0, R"([{"at": 1, "kind": "object", "item": 50}])",
       R"(U"A"@1200 P[8] U"B"@1200)"},
      {"a hidden pair", "C\\u0004hid\\u0004D", 7, 0,
       R"([{"at": 1, "kind": "hiddenStart"}, {"at": 5, "kind": "hiddenEnd"}])",
       R"(U"C"@1200 R[12 start] U"hid"@1200 R[12 end] U"D"@1200)"},
      {"paragraphs", "One\\rTwo", 7, 0, "", R"(U"One"@1200 / U"Two"@1200)"},
  };
  std::string stories = Story(50, "Anchored words", 14);
  std::string items = R"({"id": 50, "kind": "text", "bounds": [0, 0, 20, 200], "story": 50})";
  std::string page;
  std::string boxes;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int id = 31 + static_cast<int>(k);
    stories += "," + Story(id, rows[k].text, rows[k].units, rows[k].format, rows[k].specials);
    items += "," + TextBox(id, id, 20 + 50 * static_cast<int>(k));
    page += (k ? ", " : "") + std::to_string(id);
    boxes += " " + std::to_string(id);
  }
  Open(Project(stories, items, page));
  // The anchored box is story 8, before its holder; the hidden pair takes
  // the first number after the stories.
  EXPECT_EQ(Run("analyse").substr(0, 3), "12 ");
  ASSERT_EQ(Run("export-stories C:\\walk.kvr" + boxes), "ok");

  Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\walk.kvr");
  ASSERT_TRUE(book);
  Ref<DN_KVL::Import::IDoc> doc = book->OpenDoc(0);
  ASSERT_TRUE(doc);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Ref<DN_KVL::Import::IStory> story = doc->OpenStory(static_cast<std::int32_t>(k));
    ASSERT_TRUE(story) << rows[k].what;
    EXPECT_EQ(DescribeRuns(*story), rows[k].runs) << rows[k].what;
  }
  EXPECT_FALSE(doc->OpenStory(static_cast<std::int32_t>(rows.size())));
}

}  // namespace
