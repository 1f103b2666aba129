// The box model on the sample project of master pages: box and master-box
// records with the host's failures, the classifier's edge cases, the box-link
// callbacks called as the host calls them, and the master-page passes where
// they meet a project without master pages, a text that begins with the
// marker already, and a host that fails in the middle of a pass.
#include <fstream>
#include <regex>
#include <sstream>

#include "Filter/BoxLinkCallbacks.h"
#include "Filter/Mapper.h"
#include "Mixer/BoxModel.h"
#include "Mixer/MasterPages.h"
#include "ReportLog.h"
#include "engine_fixture.h"
#include "model/TextEncoding.h"

namespace {

using engine_tests::EngineTest;
using host_access::ReportLogCapture;

std::string Sample() {
  std::ifstream in(std::filesystem::path(DURNO_SAMPLES_DIR) / "master-pages.qxp", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BoxModel : public EngineTest {
 protected:
  BoxModel() {
    gMasterBoxes.clear();
    gAutotextBoxes.clear();
  }
  ~BoxModel() override {
    gMasterBoxes.clear();
    gAutotextBoxes.clear();
  }
  std::string Text(std::int32_t box) {
    const auto& model = project->project;
    return xthost::model::Utf16ToUtf8Lossy(model.FindStory(model.items.at(box).story)->Text());
  }
  static void Copied(std::int32_t source, std::int32_t copy) {
    XTVoidRec record{xtapi::kBoxMapCode, 0, static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(copy)};
    EXPECT_EQ(MapSourceToDestBox(&record), 0);
  }
  static void Linked(std::int32_t box) {
    XTVoidRec record{xtapi::kAutoTextBoxCode, 0, 0, static_cast<std::uint32_t>(box)};
    EXPECT_EQ(RegisterAutoTextBox(&record), 0);
  }
};

TEST_F(BoxModel, RecordsHoldTheHostsAnswersAndSurviveItsFailures) {
  OpenProject(Sample());
  const ct_Box sidebar(26, false);
  EXPECT_EQ(sidebar.flags, 0x01u);  // a text box
  EXPECT_EQ(sidebar.Spread(), 2);
  EXPECT_EQ(sidebar.PageIndex(), 1);
  EXPECT_EQ(sidebar.storyId, -1);
  EXPECT_EQ(ct_Box(21, false).flags, 0x41u);   // its text flows on
  EXPECT_EQ(ct_Box(202, false).flags, 0x22u);  // a picture of a master page
  const ct_Box none(0, false);
  EXPECT_EQ(none.pageInfo, (std::array<std::uint8_t, 10>{}));

  const ct_MBox master(104, 1);
  EXPECT_TRUE(master.isMaster);
  EXPECT_EQ(master.Spread(), 3);
  EXPECT_EQ(master.Name(), "A-Master A");
  EXPECT_EQ(ct_MBox(104, 0).Name(), "<INVALID>");  // made from a copy notification
  EXPECT_EQ(ct_MBox(0, 2).Name(), "<INVALID>");
  EXPECT_EQ(state().objects.strings.Count(), 0u);

  SetOptions("[Options]\ntestMode=1\n");
  ReportLogCapture log;
  faults().failingOperations = {"page-info"};
  const ct_Box lost(26, false);
  EXPECT_EQ(lost.pageInfo, (std::array<std::uint8_t, 10>{}));
  EXPECT_EQ(lost.flags, 0x01u);
  EXPECT_NE(log.Text().find("API_FAILURE<RETURN_EMPTY>:\tMixer[214]:ct_Box::ct_Box()"), std::string::npos);
  faults().failingOperations = {"master-spread-name"};
  EXPECT_EQ(ct_MBox(104, 1).Name(), "<ERROR>");
  EXPECT_NE(log.Text().find("API_FAILURE<CHECK_ONLY>:\tMixer[262]:ct_MBox::ct_MBox()"), std::string::npos);
}

TEST_F(BoxModel, TheClassifierReadsTheRegistriesInKeyOrder) {
  OpenProject(Sample());
  std::uint16_t page = 0xFFFF;
  EXPECT_EQ(ClassifyBox(ct_Box(21, false), &page), BoxClass::Layout);  // empty registries
  EXPECT_EQ(page, 0xFFFF);

  gMasterBoxes.emplace(101, ct_MBox(101, 1));
  gMasterBoxes.emplace(102, ct_MBox(102, 1));
  gMasterBoxes.at(101).linkedBoxes.emplace(21, ct_Box(21, false));
  gMasterBoxes.at(102).linkedBoxes.emplace(21, ct_Box(21, false));
  gMasterBoxes.at(102).linkedBoxes.emplace(101, ct_Box(101, false));  // a master box listed as a copy
  EXPECT_EQ(ClassifyBox(ct_Box(101, true), &page), BoxClass::UsedMaster);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(ClassifyBox(ct_Box(21, false), nullptr), BoxClass::LinkedLayout);  // listed by two masters
  EXPECT_EQ(FindMasterOfLinkedBox(21)->first, 101);
  gAutotextBoxes.emplace(21, ct_Box(21, false));
  EXPECT_EQ(ClassifyBox(ct_Box(21, false), nullptr), BoxClass::LinkedAutotext);
  gMasterBoxes.at(101).linkedBoxes.clear();
  EXPECT_EQ(ClassifyBox(ct_Box(101, true), &page), BoxClass::UnusedMaster);
  EXPECT_EQ(FindMasterOfLinkedBox(21)->first, 102);
  EXPECT_EQ(FindMasterOfLinkedBox(22), gMasterBoxes.end());
  // A master known only from a copy notification: master page 0.
  gMasterBoxes.emplace(104, ct_MBox(104, 0));
  page = 7;
  EXPECT_EQ(ClassifyBox(ct_Box(104, true), &page), BoxClass::UnusedMaster);
  EXPECT_EQ(page, 0);
}

TEST_F(BoxModel, CallbacksRegisterCopiesOfMasterItemsAndAutomaticTextBoxes) {
  OpenProject(Sample());
  Copied(101, 21);
  Copied(101, 31);
  Copied(101, 21);
  Copied(26, 13);  // the source is no master item: nothing
  ASSERT_EQ(gMasterBoxes.size(), 1u);
  const ct_MBox& master = gMasterBoxes.at(101);
  EXPECT_EQ(master.masterPageNumber, 0);
  EXPECT_EQ(master.Name(), "<INVALID>");
  EXPECT_EQ(master.LinkedBoxes().size(), 2u);
  EXPECT_EQ(master.linkedBoxes.at(31).Spread(), 3);

  Linked(21);
  Linked(21);
  Linked(101);  // a master item is never an automatic text box of the layout
  EXPECT_EQ(gAutotextBoxes.size(), 1u);
  EXPECT_TRUE(gAutotextBoxes.count(21));

  std::map<std::int32_t, ct_Box> linked;
  EXPECT_TRUE(InsertLinkedBox(linked, ct_Box(22, false)).second);
  EXPECT_FALSE(InsertLinkedBox(linked, ct_Box(22, false)).second);
}

TEST_F(BoxModel, PassesKeepATextThatBeganWithTheMarkerAndSkipEmptyBoxes) {
  std::string sample = Sample();
  const std::string header = R"("text": "Durno sample report")";
  // Master A's header, and its copy on page 2, begin with the marker already.
  for (std::size_t at = sample.find(header); at != std::string::npos; at = sample.find(header, at + 1)) {
    sample.replace(at, header.size(), R"("text": "#$_@?&#Durno sample report")");
  }
  sample = std::regex_replace(sample, std::regex(R"(\[\s*1,\s*19\s*\])"), "[1, 26]");
  OpenProject(sample);
  const xthost::model::Project before = project->project;
  ASSERT_EQ(PreprocessMasterBoxes(false), 0);
  EXPECT_EQ(Text(102), "#$_@?&##$_@?&#Durno sample report");
  EXPECT_EQ(Text(22), Text(102));
  EXPECT_EQ(Text(105), "");  // registered, never marked
  EXPECT_EQ(gMasterBoxes.size(), 7u);
  EXPECT_EQ(gMasterBoxes.at(105).masterPageNumber, 1);
  EXPECT_EQ(gMasterBoxes.at(301).masterPageNumber, 3);
  ASSERT_EQ(PreprocessMasterBoxes(true), 0);
  EXPECT_EQ(project->project, before);
  EXPECT_EQ(project->CurrentView().masterPage, 0);
}

TEST_F(BoxModel, AFailedFirstPassTakesItsMarkersOutAgain) {
  OpenProject(Sample());
  const xthost::model::Project before = project->project;
  SetOptions("[Options]\ntestMode=1\n");
  ReportLogCapture log;
  // The first three master texts take the marker; the fourth insertion fails.
  faults().scriptedResults["insert-text"] = {0, 0, 0, xtapi::kNotAvailable};
  EXPECT_EQ(PreprocessMasterBoxes(false), xtapi::kNotAvailable);
  EXPECT_EQ(project->project, before);
  EXPECT_EQ(Lines({"delete-text"}).size(), 3u);
  EXPECT_EQ(project->CurrentView().masterPage, 0);
  EXPECT_NE(log.Text().find("API_FAILURE<RETURN_ERROR>:\tMixer[5120]:PreprocessMasterBoxes()"), std::string::npos);

  // A failing view change or spread count ends a pass with its status.
  faults().failingOperations = {"spread-count"};
  EXPECT_EQ(PreprocessMasterBoxes(false), xtapi::kNotAvailable);
  faults().failingOperations = {"view-goto-master"};
  EXPECT_EQ(PreprocessMasterBoxes(true), xtapi::kNotAvailable);
  EXPECT_EQ(project->project, before);
  EXPECT_EQ(state().objects.strings.Count(), 0u);
}

TEST_F(BoxModel, AFailedSecondPassTakesTheMarkersItDidNotReachOut) {
  OpenProject(Sample());
  const xthost::model::Project before = project->project;
  std::vector<std::int32_t> marked;
  ASSERT_EQ(PreprocessMasterBoxes(false, &marked), 0);
  ASSERT_GT(marked.size(), 2u);
  // The second pass takes the first marker out; taking out the second fails.
  faults().scriptedResults["delete-text"] = {0, xtapi::kNotAvailable};
  EXPECT_EQ(PreprocessMasterBoxes(true, &marked), xtapi::kNotAvailable);
  EXPECT_EQ(project->project, before);
  EXPECT_EQ(Lines({"delete-text"}).size(), marked.size() + 1);
  EXPECT_EQ(project->CurrentView().masterPage, 0);
}

TEST_F(BoxModel, WithoutMasterPagesThePassesOnlyReturnTheView) {
  OpenProject();  // two master spreads: A used, B unused
  project->project.layouts[0].masterSpreads.clear();
  project->project.items.erase(5);
  project->project.items.erase(6);
  project->project.stories.erase(5);
  project->project.stories.erase(6);
  project->project.layouts[0].spreads[0].pages[0].master = 0;
  ASSERT_EQ(project->project.Check(), "");
  const std::size_t from = Lines({"view-goto-master"}).size();
  EXPECT_EQ(PreprocessMasterBoxes(false), 0);
  EXPECT_EQ(PreprocessMasterBoxes(true), 0);
  const auto views = Lines({"view-goto-master"});
  EXPECT_EQ(std::vector<std::string>(views.begin() + static_cast<std::ptrdiff_t>(from), views.end()).size(), 2u);
  EXPECT_TRUE(gMasterBoxes.empty());
}

TEST_F(BoxModel, StoryNumbersAboveTheResultAreNotGiven) {
  OpenProject(Sample());
  Mapper mapper;
  mapper.LinkBox(11, 0);
  mapper.LinkBox(22, 1);
  mapper.mResult = 0;
  ASSERT_EQ(PrepareMasterPages(mapper), 0);
  AssignMasterStoryIds(mapper);
  EXPECT_EQ(gMasterBoxes.at(201).linkedBoxes.at(11).storyId, 0);
  EXPECT_EQ(gMasterBoxes.at(102).linkedBoxes.at(22).storyId, -1);  // 1 is above the result 0
  EXPECT_EQ(gMasterBoxes.at(102).storyId, -1);
}

}  // namespace
