// The box model and master pages through the loaded plug-in: the two passes
// over the sample project's master pages fill the registries from the host's
// own box-link callbacks, every box is classified, the project ends as it
// was with its view on the pages, and the summary reads as it should at log
// levels 1 to 3.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "host_fixture.h"
#include "model/HostState.h"

namespace {

using integration::HostFixture;

// The summaries of the sample project: boxes in hexadecimal, master boxes by
// spread, each master's copies in a block of their own (an empty block for a
// master without copies), automatic text boxes marked "+". The copies of
// master A's automatic text boxes hold the running text, no copy of the
// masters' line: none is listed.
const char* const kLevel1 = R"(
################################################################################
Masterpage Summary:
                                                                    Master Boxes
--------------------------------------------------------------------------------
              MBoxID    Spread    Usages         MSpreadName
--------------------------------------------------------------------------------
                  65         3         0          A-Master A
                  66         3         1          A-Master A
                  67         3         0          A-Master A
                  68         3         2          A-Master A
                  69         3         0          A-Master A
                  c9         4         1          B-Master B
                 12d         5         0          C-Master C

################################################################################

)";

const char* const kLevel2 = R"(
################################################################################
Masterpage Summary:
                                                                    Master Boxes
--------------------------------------------------------------------------------
              MBoxID    Spread    Usages         MSpreadName
--------------------------------------------------------------------------------
                  65         3         0          A-Master A
                  66         3         1          A-Master A
                  67         3         0          A-Master A
                  68         3         2          A-Master A
                  69         3         0          A-Master A
                  c9         4         1          B-Master B
                 12d         5         0          C-Master C

                                                                    Layout Boxes
--------------------------------------------------------------------------------
     BoxID    MBoxID    Spread      Auto         MSpreadName
--------------------------------------------------------------------------------

        16        66         2      -             A-Master A


        18        68         2      -             A-Master A
        22        68         3      -             A-Master A


         b        c9         1      -             B-Master B



################################################################################

)";

const char* const kLevel3 = R"(
################################################################################
Masterpage Summary:
                                                                    Master Boxes
--------------------------------------------------------------------------------
              MBoxID    Spread   StoryID    Usages         MSpreadName
--------------------------------------------------------------------------------
                  65         3        -1         0          A-Master A
                  66         3        -1         1          A-Master A
                  67         3        -1         0          A-Master A
                  68         3        -1         2          A-Master A
                  69         3        -1         0          A-Master A
                  c9         4        -1         1          B-Master B
                 12d         5        10         0          C-Master C

                                                                    Layout Boxes
--------------------------------------------------------------------------------
     BoxID    MBoxID    Spread   StoryID      Auto         MSpreadName
--------------------------------------------------------------------------------

        16        66         2         4      -             A-Master A


        18        68         2         5      -             A-Master A
        22        68         3         9      -             A-Master A


         b        c9         1         0      -             B-Master B



################################################################################

)";

class MasterPages : public testing::Test {
 protected:
  explicit MasterPages() : fixture({}, DURNO_ENGINE_PROBE_PATH) {}

  // Loads the probe with these master-page options and opens the sample.
  void Start(int logMode) {
    fixture.WriteOptions("[Options]\nmasterPageMode=1\nmasterPageLogMode=" + std::to_string(logMode) + "\n");
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / "master-pages.qxp",
                               fixture.sandbox().Root() / "master-pages.qxp");
    const auto opened = fixture.host().State().documents.Open("C:\\master-pages.qxp");
    ASSERT_EQ(opened.status, 0) << opened.error;
    open = opened.project;
  }
  ~MasterPages() override {
    if (library) dlclose(library);
    fixture.host().Shutdown();
  }
  // Master A's empty text box becomes an automatic text box whose copy on
  // page 3 (box 25) still shows its text.
  void AddAnUnchangedAutotextCopy() {
    xthost::model::Project& project = open->project;
    project.items.at(105).autotext = true;
    project.stories.at(105) = project.stories.at(26);
    project.stories.at(25) = project.stories.at(26);
    ASSERT_EQ(project.Check(), "");
  }
  template <typename Fn>
  Fn Probe(const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
  }
  // The summary as it stands at the end of the report log.
  std::string Summary() {
    const std::string log = fixture.ReportLog();
    const std::size_t at = log.find("\n####");
    return at == std::string::npos ? log : log.substr(at);
  }

  HostFixture fixture;
  void* library = nullptr;
  xthost::model::OpenProject* open = nullptr;
};

TEST_F(MasterPages, TheHostsCallbacksFillTheRegistriesForTheClassifier) {
  Start(1);
  AddAnUnchangedAutotextCopy();
  const xthost::model::Project before = open->project;
  const std::size_t from = fixture.JournalSize();
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);

  // Every text is as it was (the copies repeat their masters again), and the
  // view is back on the pages.
  EXPECT_EQ(open->project, before);
  EXPECT_EQ(open->CurrentView().masterPage, 0);
  const auto views = fixture.Lines({"view-goto-master"}, from);
  ASSERT_FALSE(views.empty());
  EXPECT_NE(views.back().find(" page=0 "), std::string::npos) << views.back();
  // Both passes edited each master text: seven text boxes on the master
  // pages. Only the copy that still shows its automatic text box's text is
  // linked, once a pass.
  EXPECT_EQ(fixture.Lines({"insert-text"}, from).size(), 7u);
  EXPECT_EQ(fixture.Lines({"delete-text"}, from).size(), 7u);
  EXPECT_EQ(fixture.Lines({"autotext-linked"}, from), (std::vector<std::string>{"autotext-linked 25",
                                                                                 "autotext-linked 25"}));

  struct Case {
    int box;
    int boxClass;
    int masterPage;  // -1: left as it was
  };
  const Case cases[] = {
      {101, 4, 1},   // master A's automatic text boxes: no page shows their text
      {103, 4, 1},   //
      {102, 5, 1},   // its header, repeated on page 2
      {104, 5, 1},   // the footer
      {105, 5, 1},   // the automatic text box whose copy shows its text
      {201, 5, 2},   // master B's title
      {301, 4, 3},   // master C, which no page uses
      {202, 1, -1},  // a picture of a master page is no text box: never registered
      {11, 2, -1},   // copies that repeat their master
      {22, 2, -1},   //
      {24, 2, -1},   //
      {34, 2, -1},   //
      {25, 3, -1},   // a copy of an automatic text box that shows its text
      {21, 1, -1},   // copies of automatic text boxes that hold the running
      {23, 1, -1},   // text, a story of their own
      {31, 1, -1},   //
      {33, 1, -1},   //
      {32, 1, -1},   // a header changed on its page
      {12, 1, -1},   // the copy of the picture
      {13, 1, -1},   // the page's own boxes
      {26, 1, -1},   //
  };
  const auto classify = Probe<int (*)(int, int*)>("DurnoProbeClassify");
  for (const Case& c : cases) {
    int masterPage = 0;
    EXPECT_EQ(classify(c.box, &masterPage), c.boxClass) << c.box;
    EXPECT_EQ(masterPage, c.masterPage) << c.box;
  }
}

TEST_F(MasterPages, LogLevel1SummarisesTheMasterBoxes) {
  Start(1);
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  EXPECT_EQ(Summary(), kLevel1);
}

TEST_F(MasterPages, LogLevel2AddsTheLayoutBoxes) {
  Start(2);
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  EXPECT_EQ(Summary(), kLevel2);
}

TEST_F(MasterPages, LogLevel3AddsTheStoryNumbers) {
  Start(3);
  // Numbers as an analysis gives them: the first box of every story on the
  // pages, then the unused master page's box.
  const auto link = Probe<void (*)(int, int, int)>("DurnoProbeLinkBox");
  int number = 0;
  for (const int box : {11, 13, 14, 21, 22, 24, 25, 26, 32, 34}) link(box, number++, 0);
  link(301, number, 5);
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  EXPECT_EQ(Summary(), kLevel3);
}

TEST_F(MasterPages, TracesFromLogLevel4NameEachBoxInHexadecimal) {
  Start(4);
  AddAnUnchangedAutotextCopy();
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  const std::string passes = fixture.ReportLog();
  // The first pass over master A: each master text box, the copies the host
  // reported from inside the marker's insertion (box 25 as a copy of an
  // automatic text box).
  for (const char* part :
       {"\nMASTERBOX 1: 65\nMPTEXTBOX 1: 65\nMASTERBOX 2: 66\nMPTEXTBOX 2: 66\nSRCBOX: 66\nDSTBOX: 16"
        "\nMASTERBOX 3: 67",
        "\nMASTERBOX 5: 69\nMPTEXTBOX 5: 69\nSRCBOX: 69\nDSTBOX: 19\nRegister linked layout box as AUTOTEXT BOX: 19"
        "\nMASTERBOX 1: c9",
        "\nLinked layout box already registered as AUTOTEXT BOX: 19", "Master Boxes"}) {
    EXPECT_NE(passes.find(part), std::string::npos) << part << "\nin\n" << passes;
  }
  int masterPage = 0;
  ASSERT_EQ(Probe<int (*)(int, int*)>("DurnoProbeClassify")(42, &masterPage), 1);
  Probe<void (*)(int, const char*, int)>("DurnoProbeTrace")(42, "MASTERBOX", 7);
  EXPECT_EQ(fixture.ReportLog().substr(passes.size()), "\nLayout box (NOT linked to any master): 2a\nMASTERBOX 7: 2a");
}

TEST_F(MasterPages, TracesFromLogLevel5ShowTheStoryText) {
  Start(5);
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  const std::string rule = "\n" + std::string(80, '~') + "\n";
  const std::string log = fixture.ReportLog();
  for (const std::string& part :
       {"\nMASTERBOX 2: 66" + rule + "Durno sample report" + rule,
        "\nMASTERBOX 2: 66" + rule + "#$_@?&#Durno sample report" + rule,  // the second pass
        "\nIgnoring empty text box from masterpage 1: 69" + rule + "#-#-#- WARNING: EMPTY STORY -#-#-#" + rule}) {
    EXPECT_NE(log.find(part), std::string::npos) << part;
  }
}

TEST_F(MasterPages, BelowLogLevel4NothingIsTraced) {
  Start(3);
  ASSERT_EQ(Probe<int (*)()>("DurnoProbePrepareMasterPages")(), 0);
  int masterPage = 0;
  Probe<int (*)(int, int*)>("DurnoProbeClassify")(21, &masterPage);
  Probe<void (*)(int, const char*, int)>("DurnoProbeTrace")(42, "MASTERBOX", 7);
  const std::string log = fixture.ReportLog();
  EXPECT_EQ(log.find("MASTERBOX"), std::string::npos);
  EXPECT_EQ(log.find("AUTOTEXT"), std::string::npos);
  EXPECT_EQ(log.find("\nLayout box"), std::string::npos);
  EXPECT_NE(log.find("Masterpage Summary:"), std::string::npos);
}

}  // namespace
