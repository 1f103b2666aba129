// The export road through the real Durno.xnt: the menu item " Export
// current document" fires the export action, which saves the project,
// asks for the target and writes every layout's stories with the saved
// project into a container, read back here through the container's import
// interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "book_runs.h"
#include "export_road.h"
#include "host_fixture.h"
#include "kvl/dn_kvl.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "platform/hooks.h"
#include "platform/win_system.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace {

using integration::Attr;
using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using Lines = std::vector<std::string>;

constexpr char kProject[] = DURNO_FIXTURES_DIR "/export.qxp";

struct StoryView {
  std::string type;
  std::string subType;
  std::vector<std::string> ids;  // "uniqID" of each paragraph, "-" for none
  std::string runs;
};

std::vector<StoryView> ReadStories(DN_KVL::Import::IBook& book) {
  std::vector<StoryView> views;
  for (const auto& story : integration::Stories(book)) {
    StoryView view{
        Attr(*story, "story_type"), Attr(*story, "story_sub_type"), {}, testing_support::DescribeRuns(*story)};
    for (std::int32_t p = 0;; ++p) {
      Ref<DN_KVL::Import::IPara> para = story->OpenPara(p);
      if (!para) break;
      const std::string id = Attr(*para, "uniqID");
      view.ids.push_back(id.empty() ? "-" : id);
    }
    views.push_back(view);
  }
  return views;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

// The container opens in olefile and gsf, both seeing the same storages
// and streams, the stored project among them.
void ExpectOpensElsewhere(const std::filesystem::path& file) {
  const std::string olefile = integration::OlefileTree(file);
  EXPECT_EQ(olefile, integration::GsfTree(file));
  EXPECT_NE(olefile.find("f MorvanePluginPrivateData/DurnoExportTemplates/0\n"), std::string::npos) << olefile;
}

TEST(Export, AProjectOfTwoLayoutsGoesWholeIntoTheContainer) {
  for (const int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    HostFixture fixture;
    integration::StartWithMenu(fixture,
                               "[Options]\nmasterPageLogMode=4\nmasterPageMode=" + std::to_string(mode) + "\n");
    integration::OpenProjectCopy(fixture, kProject, "export.qxp");
    const Lines lines = integration::ExportThroughMenu(fixture, "C:\\export.kvr");
    EXPECT_EQ(Count(Joined(lines), "open-dialog code=0x1001"), 1u) << Joined(lines);  // "Export done"
    EXPECT_EQ(Count(Joined(lines), "layout-info"), 2u);

    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\export.kvr");
    ASSERT_TRUE(book);
    const std::string version = Attr(*book, "source_data_type");
    EXPECT_TRUE(version.ends_with(mode == 1 ? "{MB=1}" : "{MB=0}")) << version;
    EXPECT_EQ(Attr(*book, "maxuniqID"), "50");
    EXPECT_EQ(Attr(*book->OpenDoc(0), "source_platform"), "win");

    // Print layout first (current, index 0), then the web layout (index 1)
    // whose one story is numbered 0 again. The autotext chain is one story
    // with the running text, whether autotext is considered (mode 1) or
    // not: it holds a story of its own, no copy of its master's text; the
    // header's page numbers are special characters; an id seen before (42,
    // in either layout) gets no "uniqID"; hidden content stays out, only
    // its markers stand as reference points; the unused master's box is
    // numbered after the pages.
    const std::vector<StoryView> stories = ReadStories(*book);
    const std::vector<StoryView> expected = {
        {"layout_cur0", "", {"-"}, R"(U"Autotext flows from the first box into the second box of the chain on this page."@1200)"},
        {"layout_cur0",
         "",
         {"-"},
         R"(U"Page "@1200 S[page_number=Curr;] S[page_number=Curr;] S[page_number=Curr;] U" of "@1200 S[page_number=Last;])"},
        {"layout_cur0", "", {"-"}, R"(U"Anchored words"@1200)"},
        {"layout_cur0",
         "",
         {"42", "-", "-", "7"},
         R"(U"First"@1200 U" paragraph."@1200 / U"Second paragraph, same id."@1200 / U"Box "@1200 P[2] U" and "@1200 )"
         R"(R[5 start] R[5 end] U" end."@1200 / U"Last."@1200)"},
        {"layout_cur0", "master_page_no_use", {"-"}, R"(U"Unused master text"@1200)"},
        {"layout_web1", "", {"-", "50"}, R"(U"Web copy of the first paragraph."@1200 / U"Web only."@1200)"},
    };
    ASSERT_EQ(stories.size(), expected.size());
    for (std::size_t k = 0; k < stories.size(); ++k) {
      EXPECT_EQ(stories[k].type, expected[k].type) << k;
      EXPECT_EQ(stories[k].subType, expected[k].subType) << k;
      EXPECT_EQ(stories[k].ids, expected[k].ids) << k;
      EXPECT_EQ(stories[k].runs, expected[k].runs) << k;
    }
    // The first paragraph's bold word keeps its look in the run attributes.
    Ref<DN_KVL::Import::IRun> bold = book->OpenDoc(0)->OpenStory(3)->OpenPara(0)->OpenRun(0);
    ASSERT_TRUE(bold);
    EXPECT_EQ(Attr(*bold, "bold"), "on");
    EXPECT_EQ(Attr(*bold, "size"), "28");  // half points

    // The web layout's box carries story number 0 in the saved project.
    const auto saved = nlohmann::json::parse(ReadAll(fixture.sandbox().Native("C:\\export.qxp")));
    for (const auto& item : saved.at("items")) {
      if (item.at("id") == 41) {
        EXPECT_EQ(item.at("data").at("0x08414B42"), "00000000") << item.dump();
      }
    }
    ExpectOpensElsewhere(fixture.sandbox().Native("C:\\export.kvr"));
    // The project stored in the container is the file the export saved.
    EXPECT_EQ(integration::StoredProject(*book), ReadAll(fixture.sandbox().Native("C:\\export.qxp")));
    fixture.host().Shutdown();
    const std::string log = fixture.ReportLog();
    EXPECT_EQ(Count(log, "Starting export ...\nSource:   C:\\export.qxp"), 1u) << log;
    EXPECT_EQ(Count(log, "... finished.\n"), 1u);
    EXPECT_EQ(Count(log, "Export => skipping autotext box"), 0u) << log;
  }
}

xthost::Faults Scripted(const char* operation, xtapi::XTStatus status) {
  xthost::Faults faults;
  faults.scriptedResults[operation] = {status};
  return faults;
}

// Every failure on the road leaves the old target as it was and no
// temporary file beside it, and says "Export failed" (dialog 0x1002).
TEST(Export, AFailedExportLeavesTheOldTargetWhole) {
  xthost::Faults noAnalysis;
  noAnalysis.failingOperations = {"view-goto-master"};
  xthost::Faults nothingRead;
  nothingRead.readLimit = 0;
  const struct {
    const char* what;
    xthost::Faults faults;
    bool fullDisk;
  } cases[] = {
      {"the stored project cannot be opened", Scripted("open-file", xtapi::kFileNotFound), false},
      {"a read of the stored project is refused", Scripted("read-file", xtapi::kIoError), false},
      {"the disk is full", {}, true},
      {"a layout cannot be analysed", noAnalysis, false},
      {"the host gives none of the stored project and never its end", nothingRead, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostFixture fixture(c.faults);
    integration::StartWithMenu(fixture);
    integration::OpenProjectCopy(fixture, kProject, "export.qxp");
    std::ofstream(fixture.sandbox().Native("C:\\export.kvr")) << "the old container";
    if (c.fullDisk) xtplatform::GetHooks().FailNext(xtplatform::FileOp::StorageWrite, 1, ERROR_DISK_FULL);
    const std::string lines = Joined(integration::ExportThroughMenu(fixture, "C:\\export.kvr"));
    xtplatform::GetHooks().FailNext(xtplatform::FileOp::StorageWrite, 0, 0);
    EXPECT_EQ(Count(lines, "open-dialog code=0x1002"), 1u) << lines;
    EXPECT_EQ(Count(lines, "open-dialog code=0x1001"), 0u);
    EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\export.kvr")), "the old container");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.sandbox().Native("C:\\"))) {
      if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Joined(files), "DurnoLogfile.txt export.kvr export.qxp");
    fixture.host().Shutdown();
  }
}

// The container is written by the container library itself; the host's
// file suite reads the saved project into it. A host that gives a few bytes
// per read makes the same container, byte for byte.
TEST(Export, AHostReadingInPiecesStoresTheSameProject) {
  std::string containers[2];
  for (const std::int32_t limit : {0, 7}) {
    xthost::Faults faults;
    if (limit > 0) faults.readLimit = limit;
    HostFixture fixture(faults);
    integration::StartWithMenu(fixture);
    integration::OpenProjectCopy(fixture, kProject, "export.qxp");
    const std::string lines = Joined(integration::ExportThroughMenu(fixture, "C:\\export.kvr"));
    EXPECT_EQ(Count(lines, "open-dialog code=0x1001"), 1u) << lines;
    if (limit > 0) {
      EXPECT_GT(Count(lines, "read-file C:\\export.qxp 7 result=0"), 100u);
    }
    containers[limit > 0 ? 1 : 0] = ReadAll(fixture.sandbox().Native("C:\\export.kvr"));
    fixture.host().Shutdown();
  }
  EXPECT_FALSE(containers[0].empty());
  EXPECT_TRUE(containers[0] == containers[1]);
}

// The save prompt of a changed project: confirmed, the project is saved
// and exported; refused, it is closed and nothing is written.
TEST(Export, TheSavePromptDecidesWhetherAChangedProjectIsExported) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    HostFixture fixture;
    integration::StartWithMenu(fixture, "[Options]\nautoOverwriteSource=0\n");
    integration::OpenProjectCopy(fixture, kProject, "export.qxp");
    auto& documents = fixture.host().State().documents;
    documents.MarkChanged(*documents.Front());
    if (!confirm) fixture.host().Ui().QueueClick(2);  // "Cancel Export"
    const std::string lines = Joined(integration::ExportThroughMenu(fixture, "C:\\export.kvr"));
    EXPECT_EQ(Count(lines, "open-dialog code=0x1005"), 1u) << lines;
    const std::string log = fixture.ReportLog();
    if (confirm) {
      EXPECT_EQ(Count(log, "User pressed OK or auto-saving is allowed => Trying to save file ... OK\n"), 1u) << log;
      EXPECT_EQ(Count(lines, "open-dialog code=0x1001"), 1u);
      EXPECT_TRUE(DN_KVL::Import::OpenBookFile("C:\\export.kvr"));
      ExpectOpensElsewhere(fixture.sandbox().Native("C:\\export.kvr"));
    } else {
      EXPECT_EQ(Count(log, "User pressed CANCEL or auto-saving is not allowed.\n"), 1u) << log;
      EXPECT_EQ(Count(lines, "close-project"), 1u);
      EXPECT_EQ(Count(lines, "open-dialog code=0x1002"), 1u);
      EXPECT_FALSE(std::filesystem::exists(fixture.sandbox().Native("C:\\export.kvr")));
    }
    fixture.host().Shutdown();
  }
}

// A cancelled target dialog beeps, says "Export failed" and closes the
// project; a project never saved logs no target yet and cannot be stored.
TEST(Export, ACancelledTargetAndANeverSavedProjectFail) {
  HostFixture fixture;
  integration::StartWithMenu(fixture);
  integration::OpenProjectCopy(fixture, kProject, "export.qxp");
  std::string lines = Joined(integration::ExportThroughMenu(fixture, ""));
  EXPECT_EQ(Count(lines, "beep 0"), 2u) << lines;
  EXPECT_EQ(Count(lines, "open-dialog code=0x1002"), 1u);
  EXPECT_EQ(Count(lines, "close-project"), 1u);

  std::string error;
  const auto loaded = xthost::model::LoadProjectFile(fixture.sandbox().Native("C:\\export.qxp"), error);
  ASSERT_TRUE(loaded) << error;
  fixture.host().State().documents.Add(*loaded);
  lines = Joined(integration::ExportThroughMenu(fixture, "C:\\unsaved.kvr"));
  EXPECT_EQ(Count(lines, "open-dialog code=0x1002"), 1u) << lines;
  const std::string log = fixture.ReportLog();
  EXPECT_EQ(Count(log, "Target:   <YET UNSET>"), 2u) << log;
  fixture.host().Shutdown();
}

// " Export to Morvane": a chosen project is opened and exported; one that
// is open and changed already asks first (alert 22200), and only the
// answer 2 saves and exports it.
TEST(Export, AChosenProjectIsOpenedAndExported) {
  HostFixture fixture;
  integration::StartWithMenu(fixture);
  std::filesystem::copy_file(kProject, fixture.sandbox().Native("C:\\chosen.qxp"));
  fixture.host().Ui().QueueFiles({"C:\\chosen.qxp"});
  fixture.host().Ui().QueueFiles({"C:\\chosen.kvr"});
  std::size_t mark = fixture.JournalSize();
  ASSERT_TRUE(xthost::PickMenuItem(fixture.host(), " Export to Morvane"));
  std::string lines = Joined(fixture.Lines({}, mark));
  EXPECT_EQ(Count(lines, "open-document C:\\chosen.qxp"), 1u) << lines;
  EXPECT_EQ(Count(lines, "open-dialog code=0x1001"), 1u);
  EXPECT_TRUE(DN_KVL::Import::OpenBookFile("C:\\chosen.kvr"));
  ExpectOpensElsewhere(fixture.sandbox().Native("C:\\chosen.kvr"));

  // Opened again (the export closed it) and changed, then chosen again.
  auto& documents = fixture.host().State().documents;
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer);
    if (!documents.FindByPath("C:\\chosen.qxp")) {
      ASSERT_EQ(documents.Open("C:\\chosen.qxp").status, 0);
    }
    documents.MarkChanged(*documents.Front());
    fixture.host().Ui().QueueFiles({"C:\\chosen.qxp"});
    fixture.host().Ui().QueueAnswer(answer);
    if (answer == 2) fixture.host().Ui().QueueFiles({"C:\\again.kvr"});
    mark = fixture.JournalSize();
    ASSERT_TRUE(xthost::PickMenuItem(fixture.host(), " Export to Morvane"));
    lines = Joined(fixture.Lines({"alert", "open-dialog"}, mark));
    EXPECT_EQ(Count(lines,
                    "alert 22200 \"C:\\chosen.qxp\" \":\nDocument is already opened and was changed\" "
                    "\"\nDo save it and start export any way?\" \"\" -> " +
                        std::to_string(answer)),
              1u)
        << lines;
    EXPECT_EQ(std::filesystem::exists(fixture.sandbox().Native("C:\\again.kvr")), answer == 2);
  }
  fixture.host().Shutdown();
}

}  // namespace
