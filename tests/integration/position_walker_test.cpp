// The fixed story and the import's position walker inside the loaded plug-in
// (Durno.xnt with an entry that runs a walk): the segments of a story, the
// translated text in front of the old text, an object moved once with its
// box and format, insertions that shift only what lies after them, one
// paragraph id per paragraph, and a hidden note that grew after it was
// passed moved with its marker; each edit seen in the host's journal and
// the story checked through the host's model.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "host_fixture.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"

namespace {

using integration::HostFixture;

class PositionWalkerInPlugin : public testing::Test {
 protected:
  PositionWalkerInPlugin() : fixture({}, DURNO_ENGINE_PROBE_PATH) {}
  void SetUp() override {
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    walk = reinterpret_cast<Probe>(dlsym(library, "DurnoProbeWalk"));
    dlclose(library);
    ASSERT_NE(walk, nullptr);
    // Box 1: "ab" CR "cd" CR "ef"; box 2: "ab" CR, box 4, "cd"; box 3: box 5,
    // "ab" CR "cd"; box 6: paragraph id 42, "Hello" CR "x" [note] "y".
    std::filesystem::copy_file(std::filesystem::path(DURNO_FIXTURES_DIR) / "walker.qxp",
                               fixture.sandbox().Root() / "walker.qxp");
    const auto opened = fixture.host().State().documents.Open("C:\\walker.qxp");
    ASSERT_TRUE(opened.project) << opened.error;
    project = opened.project;
  }
  void TearDown() override { fixture.host().Shutdown(); }
  std::string Walk(const std::string& script) {
    char reply[1024] = {};
    walk(script.c_str(), reply, sizeof reply);
    return reply;
  }
  const xthost::model::Story& StoryOf(std::int32_t box) {
    return project->project.stories.at(project->project.items.at(box).story);
  }

  using Probe = int (*)(const char*, char*, int);
  HostFixture fixture;
  Probe walk = nullptr;
  xthost::model::OpenProject* project = nullptr;
};

TEST_F(PositionWalkerInPlugin, SegmentsOfAFixedStory) {
  EXPECT_EQ(Walk("box 2;fixed"), "ok | -3/0:0-2 -2/0:2-3 0/1000:3-4 -3/0:4-6");
  // The paragraph id and the marker pair share number 0, as the analysis
  // gives it; the opening marker's segment holds the hidden text it fences.
  EXPECT_EQ(Walk("box 6;fixed"), "ok | 0/1000:0-9 -3/0:9-14 -2/0:14-15 -3/0:15-16 0/0:16-21 0/1:21-22 -3/0:22-23");
  EXPECT_EQ(Walk("box 1;fixed"), "ok | -3/0:0-2 -2/0:2-3 -3/0:3-5 -2/0:5-6 -3/0:6-8");
}

TEST_F(PositionWalkerInPlugin, AnObjectMovedAfterTheTranslatedTextEndsUpOnce) {
  const xthost::model::Item box = project->project.items.at(4);
  const std::size_t mark = fixture.JournalSize();
  // Box 4 stands in the second paragraph; the translation puts it after the
  // text of the first. The copy moves what lies ahead by one (the delta goes
  // from 2 to 3) and the walker's entry keeps its offset as read.
  EXPECT_EQ(Walk("box 2;text AB;offset;place 0 1000;offset;para;text CD;finish"),
            "ok | 2 | 0+2 | placed | 0+3 | 6 | 2 | done");
  EXPECT_EQ(StoryOf(2).Text(), u"AB\u0005\rCD");
  const std::vector<std::int32_t> anchored = StoryOf(2).AnchoredItems();
  ASSERT_EQ(anchored.size(), 1u);
  EXPECT_EQ(project->project.items.count(4), 0u);
  const xthost::model::Item& moved = project->project.items.at(anchored[0]);
  EXPECT_EQ(project->project.stories.at(moved.story).Text(), u"Anchored");
  EXPECT_EQ(moved.bounds, box.bounds);
  EXPECT_EQ(StoryOf(2).StyleValueAt(2), 1);
  EXPECT_EQ(project->project.Check(), "");

  const std::string story = std::to_string(project->project.items.at(2).story);
  const std::string ref =
      std::to_string(fixture.host().State().documents.StoryRef(*project, project->project.items.at(2).story));
  const std::vector<std::string> edits =
      fixture.Lines({"insert-text", "copy-text", "change-text", "delete-text", "set-text-attribute"}, mark);
  // Marked, copied in front of the old text, the copy unmarked; at the end
  // the old text and the original go, the last range first.
  EXPECT_EQ(edits, (std::vector<std::string>{
                       "insert-text " + ref + " 0 \"AB\" result=0",
                       "set-text-attribute " + ref + " -111=4279106 on 5..6 result=0",
                       "copy-text story " + story + " 5 6 -> story " + story + " 2 result=0",
                       "set-text-attribute " + ref + " -111=0 on 2..3 result=0",
                       "insert-text " + ref + " 6 \"CD\" result=0",
                       "delete-text " + ref + " 8 11 result=0",
                       "delete-text " + ref + " 3 5 result=0",
                   }));
}

TEST_F(PositionWalkerInPlugin, InsertionsShiftOnlyWhatLiesAfterThem) {
  // Box 3: box 5 is passed and left where it stood; a character put in
  // front of it moves it and the old text after it, and the walker's entry;
  // one inside the passed old text is refused.
  EXPECT_EQ(Walk("box 3;para;offset;unit 0 Z;offset;unit 3 Y;text CD;place 0 1000;finish"),
            "ok | 4 | 4+0 | 1 | 4+1 | 0 | 2 | placed | done");
  EXPECT_EQ(StoryOf(3).Text(), u"Z\rCD\u0005");
  ASSERT_EQ(StoryOf(3).AnchoredItems().size(), 1u);
  EXPECT_EQ(project->project.stories.at(project->project.items.at(StoryOf(3).AnchoredItems()[0]).story).Text(),
            u"Inline");
  EXPECT_EQ(project->project.Check(), "");
}

TEST_F(PositionWalkerInPlugin, AParagraphHoldsOneParagraphId) {
  // The marker pair keeps the hidden text it fences.
  EXPECT_EQ(Walk("box 6;id 42;text Bonjour;para;text X;place 0 0;place 0 1;text NOTE;text Y;finish"),
            "ok | 9 | 7 | 31 | 1 | placed | placed | 4 | 1 | done");
  EXPECT_EQ(StoryOf(6).Text(), u"\ufeff      42Bonjour\rX\u0004note\u0004NOTEY");
  std::size_t ids = 0;
  for (const xthost::model::SpecialRun& special : StoryOf(6).Specials()) {
    ids += special.run.opcode == 136 ? 1 : 0;
  }
  EXPECT_EQ(ids, 1u);
  EXPECT_EQ(project->project.Check(), "");
}

TEST_F(PositionWalkerInPlugin, AHiddenNoteThatGrewMovesWithItsMarkerAndTheStoryStaysWhole) {
  // Box 6: the walker passes the pair, left where it stood; a unit put
  // between the markers joins the note they fence. Placed then, the markers
  // no longer stand side by side: each comes on its own, the opening one
  // with the note as it was read, and the ranges they left go at the end:
  // the markers and that note, so the unit left behind is plain text. The
  // project is saved and read back.
  EXPECT_EQ(Walk("box 6;para;para;unit 21 Z;place 0 0;place 0 1;finish"),
            "ok | 15 | 23 | 1 | placed | placed | done");
  const xthost::model::Story& story = StoryOf(6);
  EXPECT_EQ(story.Text(), u"\ufeff      42\rZ\u0004note\u0004");
  EXPECT_EQ(story.Specials(), (std::vector<xthost::model::SpecialRun>{{0, {9, xthost::model::kRunObject, 136}},
                                                                      {11, {5, xthost::model::kRunHiddenStart}},
                                                                      {16, {1, xthost::model::kRunHiddenEnd}}}));
  ASSERT_EQ(project->project.Check(), "");
  const std::filesystem::path saved = fixture.sandbox().Root() / "saved.qxp";
  std::string error;
  ASSERT_TRUE(xthost::model::SaveProjectFile(saved, project->project, error)) << error;
  const std::optional<xthost::model::Project> read = xthost::model::LoadProjectFile(saved, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->stories.at(project->project.items.at(6).story), story);
}

}  // namespace
