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

#include "book_runs.h"
#include "host_fixture.h"
#include "kvl/dn_kvl.h"
#include "model/HostState.h"
#include "model/LineLayout.h"
#include "project_json.h"

namespace {

using integration::HostFixture;

constexpr std::uint32_t kStoryIndexTag = 0x08414B42;
constexpr std::uint32_t kLinkedMarkerTag = 0x09414B42;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

using testing_support::ProjectJson;
using testing_support::StoryJson;
using testing_support::TextBoxJson;

using testing_support::DescribeRuns;
using testing_support::Narrow;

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
  const std::string stories = StoryJson(1, "", 0) + "," + StoryJson(2, Repeat(".", 19), 19) + "," +
                              StoryJson(3, Repeat(".", 20), 20) + "," + StoryJson(4, Repeat(". ", 20), 40) + "," +
                              StoryJson(5, Repeat("-=", 20), 40) + "," + StoryJson(6, Repeat("- =", 20), 60) + "," +
                              StoryJson(7, "  \\t \\r  ", 7) + "," +
                              StoryJson(8, "Holder \\u0005 end", 12, 0, R"([{"at": 7, "kind": "object", "item": 9}])") +
                              "," + StoryJson(9, "Inside", 6) + "," + StoryJson(10, "Chained text", 12) + "," +
                              StoryJson(12, "", 0) + "," + StoryJson(20, "Unused master text", 18) + "," +
                              StoryJson(21, "Used master", 11) + "," + StoryJson(22, "Used master", 11);
  std::string items;
  const int order[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const int box : order) items += TextBoxJson(box, box, 20 + 50 * box) + ",";
  items += R"({"id": 9, "kind": "text", "bounds": [0, 0, 20, 80], "story": 9},)";
  items += TextBoxJson(10, 10, 470, R"(, "next": 11)") + "," + TextBoxJson(11, 10, 520) + ",";
  items += TextBoxJson(12, 12, 570, R"(, "data": {"0x09414B42": "ACAC"})") + ",";
  items +=
      TextBoxJson(20, 20, 20) + "," + TextBoxJson(21, 21, 20) + "," + TextBoxJson(22, 22, 620, R"(, "masterItem": 21)");
  Open(ProjectJson(stories, items, "1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 22", "21", "20"));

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
       R"(U"C"@1200 R[12 start] R[12 end] U"D"@1200)"},  // the hidden text stays out
      {"paragraphs", "One\\rTwo", 7, 0, "", R"(U"One"@1200 / U"Two"@1200)"},
  };
  std::string stories = StoryJson(50, "Anchored words", 14);
  std::string items = R"({"id": 50, "kind": "text", "bounds": [0, 0, 20, 200], "story": 50})";
  std::string page;
  std::string boxes;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int id = 31 + static_cast<int>(k);
    stories += "," + StoryJson(id, rows[k].text, rows[k].units, rows[k].format, rows[k].specials);
    items += "," + TextBoxJson(id, id, 20 + 50 * static_cast<int>(k));
    page += (k ? ", " : "") + std::to_string(id);
    boxes += " " + std::to_string(id);
  }
  Open(ProjectJson(stories, items, page));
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

// Five formats keep five samples in box -2 with the numbers 0 to 4 in the
// order first seen; what "Normal" resets there (here the shade) is given
// back, so that each sample keeps all of its run's formatting.
TEST_F(LayoutAnalysis, TheWorkingBoxesKeepOneSamplePerLook) {
  const std::string stories = R"({"id": 1, "text": "aabbcc", "styleRuns": [[0, 2], [1, 2], [2, 2]], "paragraphs": [0]},
      {"id": 2, "text": "ddee", "styleRuns": [[3, 2], [4, 2]], "paragraphs": [0]})";
  Open(ProjectJson(stories, TextBoxJson(1, 1, 20) + "," + TextBoxJson(2, 2, 80), "1, 2"));
  EXPECT_EQ(Run("analyse").substr(0, 2), "2 ");
  const std::string working = Run("working");
  std::int32_t second = 0;
  std::int32_t first = 0;
  ASSERT_EQ(std::sscanf(working.c_str(), "box=%d units=2 export first=%d samples=5", &second, &first), 2) << working;
  EXPECT_EQ(Number(first), "-1");
  EXPECT_EQ(Number(second), "-2");
  const auto& model = project->project;
  EXPECT_EQ(model.FindStory(model.items.at(first).story)->Length(), 10);
  const xthost::model::Story& samples = *model.FindStory(model.items.at(second).story);
  EXPECT_EQ(samples.Length(), 10);
  ASSERT_EQ(samples.StyleRuns().size(), 5u);
  EXPECT_EQ(model.charFormats.At(samples.StyleValueAt(6)).shade, 50);
  EXPECT_EQ(model.charFormats.At(samples.StyleValueAt(8)).shade, 80);
  const std::map<int, std::string> numbers = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "-1"}};
  for (const auto& [value, number] : numbers) EXPECT_EQ(Run("private " + std::to_string(value)), number) << value;

  // The container's runs carry their sample's number.
  ASSERT_EQ(Run("export-stories C:\\private.kvr 1 2"), "ok");
  Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\private.kvr");
  ASSERT_TRUE(book);
  std::string privates;
  for (std::int32_t story = 0; story < 2; ++story) {
    Ref<DN_KVL::Import::IPara> para = book->OpenDoc(0)->OpenStory(story)->OpenPara(0);
    for (std::int32_t r = 0; Ref<DN_KVL::Import::IRun> run = para->OpenRun(r); ++r) {
      privates += Narrow(run->GetAttr(u"private")) + " ";
    }
  }
  EXPECT_EQ(privates, "0 1 2 3 4 ");

  // The import finds box -2 again: five samples of two units each.
  EXPECT_EQ(Run("connect").substr(0, 12), "connected 2 ");
  EXPECT_EQ(Run("working"), "box=" + std::to_string(second) + " units=2 import samples=5");
  EXPECT_EQ(Run("copy-probe 5 2 0"), "0");
  EXPECT_EQ(Run("copy-probe -1 2 0"), "0");
  EXPECT_EQ(Run("copy-probe 1 2 0"), "2");
  const xthost::model::Story& copied = *model.FindStory(2);
  EXPECT_EQ(copied.Text().substr(0, 2), samples.Text().substr(2, 2));
  EXPECT_EQ(copied.StyleRuns().front(), (xthost::model::StyleRun{1, 2}));
}

// Samples are taken in the order of the story numbers, whatever order the
// analysis walked the stories in: the anchored box's story, numbered before
// its holder, gives the first; a format met again, in a later story or
// further on in its own, keeps the sample it first gave, and the anchored
// object's own run gives none.
TEST_F(LayoutAnalysis, SamplesFollowTheStoryNumbers) {
  const std::string stories =
      R"({"id": 1, "text": "aa\u0005bb", "styleRuns": [[1, 2], [0, 3]], "paragraphs": [0],
          "specials": [{"at": 2, "kind": "object", "item": 9}]},
      {"id": 9, "text": "cc", "styleRuns": [[2, 2]], "paragraphs": [0]},
      {"id": 2, "text": "ddaaee", "styleRuns": [[3, 2], [1, 2], [3, 2]], "paragraphs": [0]})";
  const std::string items = TextBoxJson(1, 1, 20) + R"(, {"id": 9, "kind": "text", "bounds": [0, 0, 20, 80], "story": 9}, )" +
                            TextBoxJson(2, 2, 80);
  Open(ProjectJson(stories, items, "1, 2"));
  EXPECT_EQ(Run("analyse").substr(0, 2), "3 ");
  EXPECT_EQ(Number(9), "0");
  EXPECT_EQ(Number(1), "1");
  const std::string working = Run("working");
  EXPECT_NE(working.find(" samples=4"), std::string::npos) << working;
  const std::map<int, std::string> numbers = {{2, "0"}, {1, "1"}, {0, "2"}, {3, "3"}, {4, "-1"}};
  for (const auto& [value, number] : numbers) EXPECT_EQ(Run("private " + std::to_string(value)), number) << value;
}

// The place of each paragraph as the host laid it out: the story's box for
// the story, the box of the chain that shows a paragraph's lines for the
// paragraph, the last place again for a paragraph that no box shows.
TEST_F(LayoutAnalysis, ParagraphsArePlacedWhereTheirLinesStand) {
  const std::string stories =
      StoryJson(60, "First paragraph\\rSecond para\\rThird one", 37) + "," + StoryJson(62, "Turned", 6);
  const std::string items = TextBoxJson(60, 60, 100, R"(, "next": 61)", 20) + "," +
                            R"({"id": 61, "kind": "text", "bounds": [300, 72, 320, 372], "story": 60},)" +
                            TextBoxJson(62, 62, 500, R"(, "angle": 30)", 40);
  Open(ProjectJson(stories, items, "60, 61, 62"));
  EXPECT_EQ(Run("analyse").substr(0, 2), "2 ");
  ASSERT_EQ(Run("export-stories C:\\places.kvr 60 62"), "ok");
  Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\places.kvr");
  ASSERT_TRUE(book);
  Ref<DN_KVL::Import::IStory> story = book->OpenDoc(0)->OpenStory(0);
  const auto place = [](DN_KVL::Import::ICommon& node) {
    std::string text;
    for (const char16_t* name : {u"sectional_pos", u"horizontal_pos", u"vertical_pos", u"width", u"height"}) {
      text += Narrow(node.GetAttr(name)) + " ";
    }
    return text;
  };
  EXPECT_EQ(place(*story), "1 36 100 300 20 ");

  // What the host's own layout gives for the first line of each paragraph.
  const std::vector<xthost::model::BoxLines> chain = xthost::model::LayOutChain(project->project, 60);
  ASSERT_EQ(chain.size(), 2u);
  ASSERT_EQ(chain[0].lines.size(), 1u);
  ASSERT_EQ(chain[1].lines.size(), 2u);
  const auto expected = [&](const xthost::model::BoxLines& lines, int top, int left) {
    const xthost::model::LaidLine& line = lines.lines.front();
    return "1 " + std::to_string(left + line.left / 65536) + " " + std::to_string(top + line.top / 65536) + " " +
           std::to_string((line.right - line.left) / 65536) + " " + std::to_string(line.height / 65536) + " ";
  };
  EXPECT_FALSE(chain[1].lines[1].placed);
  Ref<DN_KVL::Import::IPara> first = story->OpenPara(0);
  Ref<DN_KVL::Import::IPara> second = story->OpenPara(1);
  Ref<DN_KVL::Import::IPara> third = story->OpenPara(2);
  EXPECT_EQ(place(*first), expected(chain[0], 100, 36));
  EXPECT_EQ(place(*first), "1 36 100 92 14 ");  // "First paragraph" in 12-point DejaVu Sans
  EXPECT_EQ(place(*second), expected(chain[1], 300, 72));
  EXPECT_EQ(place(*third), place(*second));  // not placed: the last place again
  EXPECT_EQ(Narrow(first->GetAttr(u"stylename")), "Normal");

  Ref<DN_KVL::Import::IStory> turned = book->OpenDoc(0)->OpenStory(1);
  EXPECT_EQ(Narrow(turned->GetAttr(u"angle")), "30");
  EXPECT_EQ(Narrow(turned->GetAttr(u"layer_name")), "Default");
  EXPECT_EQ(Narrow(turned->GetAttr(u"layer_visibility")), "show");
}

// The host's output callback names the conversion's target only while a PDF
// conversion runs and the host asks for the output file (kind 3); else the
// host is left to name the file itself, or not asked at all.
TEST_F(LayoutAnalysis, TheOutputCallbackNamesThePdfTarget) {
  Open(ProjectJson(StoryJson(1, "Text", 4), TextBoxJson(1, 1, 20), "1"));
  std::filesystem::create_directories(fixture.sandbox().Root() / "docs");
  const auto ask = [this](std::uint32_t kind) {
    xtapi::XTVoidRec record{xtapi::kPdfOutputCode, 0, kind, 0};
    return fixture.host().SendCallback(&record);
  };
  const std::size_t mark = fixture.JournalSize();
  EXPECT_EQ(ask(3), 0);  // no conversion runs
  EXPECT_EQ(Run("pdf-conversion 1 C:\\docs\\report.pdf"), "0");
  EXPECT_EQ(ask(2), 0);
  EXPECT_TRUE(fixture.Lines({"pdf-output-naming", "pdf-output-file"}, mark).empty());
  EXPECT_EQ(ask(3), 0);
  EXPECT_EQ(fixture.Lines({"pdf-output-naming", "pdf-output-file"}, mark),
            (std::vector<std::string>{"pdf-output-naming 1 result=0", "pdf-output-file C:\\docs\\report result=0"}));
  EXPECT_EQ(fixture.host().State().pdfOutputPath, "C:\\docs\\report");

  // A target that cannot be named leaves the name to the host.
  fixture.host().GetFaults().scriptedResults["new-file-object"] = {xtapi::kBadName};
  const std::size_t later = fixture.JournalSize();
  EXPECT_EQ(ask(3), 0);
  EXPECT_EQ(fixture.Lines({"pdf-output-naming", "pdf-output-file"}, later),
            (std::vector<std::string>{"pdf-output-file (the host's own) result=0"}));
  EXPECT_EQ(Run("pdf-conversion 0 C:\\docs\\report.pdf"), "0");
}

// With the master-page handling "Consider autotext" the connection has the
// host report, from inside its own text edits, which layout boxes came from
// which master box; the summary of the registries names them with their
// story numbers.
class MasterPageAnalysis : public LayoutAnalysis {
 protected:
  void SetUp() override {
    fixture.WriteOptions("[Options]\nmasterPageMode=1\nmasterPageLogMode=3\n");
    LayoutAnalysis::SetUp();
    std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / "master-pages.qxp",
                               fixture.sandbox().Root() / "master-pages.qxp");
    const auto opened = fixture.host().State().documents.Open("C:\\master-pages.qxp");
    ASSERT_TRUE(opened.project) << opened.error;
    project = opened.project;
  }
};

TEST_F(MasterPageAnalysis, MasterPagesAreRegisteredWhileTheAnalysisConnects) {
  const std::size_t mark = fixture.JournalSize();
  const std::string analysed = Run("analyse");
  EXPECT_FALSE(fixture.Lines({"master-item-copied"}, mark).empty());
  // The copies of master A's automatic text boxes hold the running text, a
  // story of their own: no edit of the master's text reaches them, and
  // none is linked as a copy of it.
  EXPECT_TRUE(fixture.Lines({"autotext-linked"}, mark).empty());
  const std::string log = fixture.ReportLog();
  ASSERT_NE(log.find("Masterpage Summary:"), std::string::npos) << log;
  // Ten stories: the unused master C's text box (0x12d) last, on spread 5.
  EXPECT_EQ(analysed, "10 | 11 13 14 21 22 24 26 32 34 301 | 9:5 | 1 1 1 1 1 2 |");
  for (const char* line : {"                 12d         5         9         0          C-Master C\n",
                           "        16        66         2         4      -             A-Master A\n",
                           "        22        68         3         8      -             A-Master A\n",
                           "         b        c9         1         0      -             B-Master B\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_EQ(project->project.Check(), "");
}

}  // namespace
