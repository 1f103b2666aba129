// The open projects: documents and their ids, the current document, the
// document counter, saving, saving as and closing, over the sandbox disk.
#include "model/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "model/ProjectFile.h"
#include "project_json.h"
#include "sandbox.h"

namespace {

using namespace xthost::model;

class WorkspaceTest : public testing::Test {
 protected:
  WorkspaceTest() {
    for (const char* sample : {"two-layouts.qxp", "cyrillic.qxp"}) {
      std::filesystem::create_directories(sandbox.Native("C:\\Jobs"));
      std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / sample,
                                 sandbox.Native(std::string("C:\\Jobs\\") + sample));
    }
  }
  testing_support::Sandbox sandbox;
  Workspace documents;
};

TEST_F(WorkspaceTest, OpeningCountsEveryOpenButARepeatedOne) {
  EXPECT_EQ(documents.CurrentDocId(), xtapi::kNoDocument);
  const auto first = documents.Open("C:\\Jobs\\two-layouts.qxp");
  ASSERT_EQ(first.status, 0) << first.error;
  EXPECT_EQ(first.project->docIds.size(), 2u);  // print and web layouts
  EXPECT_EQ(documents.CurrentDocId(), first.project->docIds[0]);
  EXPECT_EQ(documents.DocumentCounter(), 1);

  EXPECT_EQ(documents.Open("C:\\Jobs\\missing.qxp").status, xtapi::kFileNotFound);
  EXPECT_EQ(documents.DocumentCounter(), 2);
  sandbox.WriteFile("C:\\Jobs\\broken.qxp", "{");
  const auto broken = documents.Open("C:\\Jobs\\broken.qxp");
  EXPECT_EQ(broken.status, xtapi::kIoError);
  EXPECT_NE(broken.error.find("not a project file"), std::string::npos);
  EXPECT_EQ(documents.DocumentCounter(), 3);

  const auto second = documents.Open("Jobs\\cyrillic.qxp");  // relative to C:\, the current folder
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.project->path, "C:\\Jobs\\cyrillic.qxp");
  EXPECT_EQ(documents.CurrentDocId(), second.project->docIds[0]);

  // The same file again (another spelling) only comes to the front.
  const auto again = documents.Open("c:\\jobs\\..\\JOBS\\two-layouts.qxp");
  EXPECT_EQ(again.project, first.project);
  EXPECT_EQ(documents.DocumentCounter(), 4);
  EXPECT_EQ(documents.CurrentDocId(), first.project->docIds[0]);
  EXPECT_EQ(documents.Projects().size(), 2u);

  // The web layout of the first project as current document.
  ASSERT_TRUE(documents.MakeCurrent(first.project->docIds[1]));
  EXPECT_EQ(documents.CurrentDocId(), first.project->docIds[1]);
  EXPECT_FALSE(documents.MakeCurrent(999));
}

// A sound project beyond the host's page limits is refused with a status of
// its own and a reason that names the limit; one at the limits opens. A
// damaged project stays an input/output error.
TEST_F(WorkspaceTest, ProjectsBeyondThePageLimitsAreRefusedAsSuch) {
  const struct {
    int pages;
    int perSpread;
    xtapi::XTStatus status;
    std::string error;
  } cases[] = {
      {2000, 1, xtapi::kNoError, ""},
      {2001, 1, xtapi::kTooManyPages, "layout 1 has more than 2000 pages"},
      {2001, 32, xtapi::kTooManyPages, "layout 1 has more than 2000 pages"},
      {33, 33, xtapi::kTooManyPages, "spread 1 of layout 1 has more pages than the host's coordinates reach"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, " + std::to_string(c.perSpread) + " to a spread");
    const std::string path = "C:\\Jobs\\pages-" + std::to_string(c.pages) + "-" + std::to_string(c.perSpread) + ".qxp";
    sandbox.WriteFile(path, testing_support::PagesProjectJson(c.pages, c.perSpread));
    const std::int32_t counter = documents.DocumentCounter();
    const auto opened = documents.Open(path);
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.project != nullptr, c.status == xtapi::kNoError);
    EXPECT_EQ(documents.DocumentCounter(), counter + 1);
  }
  EXPECT_EQ(documents.Projects().size(), 1u);
  // A page on a master page that is not there: damaged, and so also when
  // it is beyond the limits, which the user can mend first.
  const auto damaged = [](int pages) {
    std::string text = testing_support::PagesProjectJson(pages);
    return text.replace(text.find(R"("pages": [1])"), 12, R"("pages": [7])");
  };
  sandbox.WriteFile("C:\\Jobs\\damaged.qxp", damaged(3));
  EXPECT_EQ(documents.Open("C:\\Jobs\\damaged.qxp").status, xtapi::kIoError);
  sandbox.WriteFile("C:\\Jobs\\damaged-large.qxp", damaged(2001));
  EXPECT_EQ(documents.Open("C:\\Jobs\\damaged-large.qxp").status, xtapi::kTooManyPages);
}

TEST_F(WorkspaceTest, RecordsShowTheDocumentsState) {
  OpenProject& open = *documents.Open("C:\\Jobs\\cyrillic.qxp").project;
  const xtapi::XTDocRecord* record = documents.Record(open.docIds[0]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->state, 0);
  EXPECT_EQ(record->noFile, 0);
  EXPECT_EQ(record->fromMac, 1);
  EXPECT_EQ(record->window, open.window);
  documents.MarkChanged(open);
  EXPECT_EQ(documents.Record(open.docIds[0])->state, 1);

  OpenProject& untitled = documents.Add(open.project);
  EXPECT_EQ(documents.Record(untitled.docIds[0])->noFile, 1);
  std::string error;
  EXPECT_EQ(documents.Save(untitled, error), xtapi::kFileNotFound);
  const std::int32_t ref = untitled.ref;
  const std::uint16_t docId = untitled.docIds[0];
  ASSERT_TRUE(documents.Close(ref));
  EXPECT_EQ(documents.Record(docId), nullptr);
  EXPECT_FALSE(documents.Close(ref));
}

TEST_F(WorkspaceTest, SavingAndSavingAs) {
  OpenProject& open = *documents.Open("C:\\Jobs\\two-layouts.qxp").project;
  documents.Open("C:\\Jobs\\cyrillic.qxp");
  ASSERT_TRUE(open.project.InsertText(1, 0, u"Saved: "));
  documents.MarkChanged(open);
  std::string error;
  ASSERT_EQ(documents.Save(open, error), 0) << error;
  EXPECT_FALSE(open.changed);
  const std::optional<Project> saved = LoadProjectFile(sandbox.Native("C:\\Jobs\\two-layouts.qxp"), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_TRUE(*saved == open.project);

  ASSERT_EQ(documents.SaveAs(open, "C:\\Jobs\\copy.qxp", error), 0);
  EXPECT_EQ(open.path, "C:\\Jobs\\copy.qxp");
  EXPECT_EQ(documents.SaveAs(open, "C:\\Jobs\\cyrillic.qxp", error), xtapi::kFileBusy);  // open as another project
  EXPECT_EQ(documents.SaveAs(open, "C:\\Nowhere\\a.qxp", error), xtapi::kFolderNotFound);
  EXPECT_EQ(open.path, "C:\\Jobs\\copy.qxp");
}

// Story references asked in turn name their own project's story; one whose
// story went or whose project closed names nothing, also when it was the
// last one asked.
TEST_F(WorkspaceTest, StoryReferencesFollowTheirProjects) {
  OpenProject& first = *documents.Open("C:\\Jobs\\two-layouts.qxp").project;
  OpenProject& second = *documents.Open("C:\\Jobs\\cyrillic.qxp").project;
  ASSERT_GE(first.project.stories.size(), 2u);
  ASSERT_FALSE(second.project.stories.empty());
  const std::int32_t kept = first.project.stories.begin()->first;
  const std::int32_t gone = std::next(first.project.stories.begin())->first;
  const std::int32_t other = second.project.stories.begin()->first;
  const std::uint32_t keptRef = documents.StoryRef(first, kept);
  const std::uint32_t goneRef = documents.StoryRef(first, gone);
  const std::uint32_t otherRef = documents.StoryRef(second, other);
  for (const std::uint32_t ref : {keptRef, otherRef, otherRef, goneRef, keptRef}) {
    const auto address = documents.ResolveStory(ref);
    ASSERT_TRUE(address);
    OpenProject& owner = ref == otherRef ? second : first;
    const std::int32_t story = ref == otherRef ? other : ref == goneRef ? gone : kept;
    EXPECT_EQ(address->project, &owner);
    EXPECT_EQ(address->story, story);
    EXPECT_EQ(address->found, &owner.project.stories.at(story));
  }

  ASSERT_TRUE(documents.ResolveStory(goneRef));
  first.project.stories.erase(gone);
  first.project.structure.Step();
  EXPECT_FALSE(documents.ResolveStory(goneRef));
  EXPECT_TRUE(documents.ResolveStory(keptRef));

  ASSERT_TRUE(documents.Close(first.ref));
  EXPECT_FALSE(documents.ResolveStory(keptRef));
  EXPECT_FALSE(documents.ResolveStory(goneRef));
  const auto address = documents.ResolveStory(otherRef);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->found, &second.project.stories.at(other));
}

}  // namespace
