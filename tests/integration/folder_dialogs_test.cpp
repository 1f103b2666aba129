// The folder-conversion dialogs of the real plug-in, reached through its
// menu items and scripted through the host's UI script: the folders they
// show and let the user choose, the overwrite questions and what each answer
// does to the results already in a target folder, and the conversion a
// confirmed dialog runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "model/HostState.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr char kSample[] = DURNO_SAMPLES_DIR "/two-layouts.qxp";

// Items of the source-folder dialog (108) and of the KVR target dialog (107).
constexpr std::int32_t kGenerateKvr = 1001;
constexpr std::int32_t kGeneratePdf = 1002;
constexpr std::int32_t kOk = 1004;
// The container overwrite prompt's buttons.
constexpr std::int32_t kOverwrite = 1020;
constexpr std::int32_t kKeep = 1005;
constexpr std::int32_t kCancelRun = 1021;

class FolderDialogs : public testing::Test {
 protected:
  // Loads the plug-in with the extended menu and these path options.
  void Start(const std::string& paths) {
    fixture_.WriteOptions("[Options]\nextendedInterface=True\n[Path]\n" + paths);
    ASSERT_TRUE(fixture_.host().LoadPlugins()) << fixture_.host().LastError();
    xthost::SendMenuAdd(fixture_.host());
  }
  ~FolderDialogs() override { fixture_.host().Shutdown(); }

  fs::path Native(const std::string& windowsPath) const { return fixture_.sandbox().Native(windowsPath); }
  void Folder(const std::string& windowsPath) const { fs::create_directories(Native(windowsPath)); }
  void Write(const std::string& windowsPath, const std::string& bytes) const {
    fs::create_directories(Native(windowsPath).parent_path());
    std::ofstream(Native(windowsPath), std::ios::binary) << bytes;
  }
  // Two projects to convert.
  void Books() const {
    Folder("C:\\books");
    fs::copy_file(kSample, Native("C:\\books\\a.qxp"));
    fs::copy_file(kSample, Native("C:\\books\\b.qxp"));
  }
  void Click(std::initializer_list<std::int32_t> items) {
    for (const std::int32_t item : items) fixture_.host().Ui().QueueClick(item);
  }
  // "Export multiple documents" on C:\books, with the clicks already queued.
  void ExportBooks() {
    fixture_.host().Ui().QueueFolder("C:\\books");
    ASSERT_TRUE(xthost::PickMenuItem(fixture_.host(), " Export multiple documents"));
  }
  Lines Seen(const std::vector<std::string>& kinds, std::size_t from = 0) const { return fixture_.Lines(kinds, from); }
  std::size_t Finished(std::size_t from = 0) const {
    std::size_t n = 0;
    for (const std::string& line : Seen({"alert"}, from)) n += Count(line, "\"Conversion finished.\"");
    return n;
  }

  HostFixture fixture_;
};

TEST_F(FolderDialogs, TheOverwriteQuestionDecidesWhatHappensToExistingContainers) {
  const struct {
    const char* name;
    bool existing;
    std::vector<std::int32_t> answer;  // clicks in the prompt
    bool prompted;
    bool replaced;  // a.kvr holds a new container
    bool ran;       // b.kvr was made
  } cases[] = {
      {"empty target", false, {}, false, true, true},
      {"overwrite", true, {kOverwrite}, true, true, true},
      {"keep existing files", true, {kKeep}, true, false, true},
      {"cancel", true, {kCancelRun}, true, false, false},
      {"escape", true, {xthost::UiRecorder::kEscapeClick}, true, false, false},
  };
  Start("TargetKVRPath=C:\\kvr\n");
  Books();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("C:\\kvr"));
    Folder("C:\\kvr");
    if (c.existing) Write("C:\\kvr\\a.kvr", "old");
    Click({kGenerateKvr, kOk, kOk});
    for (const std::int32_t click : c.answer) fixture_.host().Ui().QueueClick(click);
    const std::size_t mark = fixture_.JournalSize();
    ExportBooks();
    Lines opened;
    for (const std::string& line : Seen({"open-dialog"}, mark)) opened.push_back(line.substr(12));
    Lines expected{"code=0x1006", "code=0x1007"};
    if (c.prompted) expected.push_back("code=0x100b");
    EXPECT_EQ(opened, expected);
    // The field shows the stored folder; OK stays enabled.
    Lines items;
    for (const std::string& line : Seen({"dialog-item"}, mark)) {
      if (line.starts_with("dialog-item code=0x1007 ")) items.push_back(line.substr(24));
    }
    EXPECT_EQ(items, (Lines{"item=1008 enabled", "item=1009 edit flags=32 width=80 limit=1000 range=0..100 height=26",
                            "item=1009 text=\"C:\\kvr\""}));
    const std::string a = ReadAll(Native("C:\\kvr\\a.kvr"));
    EXPECT_EQ(a != "old" && !a.empty(), c.replaced) << a.size();
    EXPECT_EQ(fs::exists(Native("C:\\kvr\\b.kvr")), c.ran);
    EXPECT_EQ(Finished(mark), c.ran ? 1u : 0u);
  }
}

TEST_F(FolderDialogs, AResultInASubFolderIsAskedAboutInARecursiveRun) {
  // Sub-folders are mirrored into the target: an old result below the
  // target folder is asked about, and "keep" keeps it.
  fixture_.WriteOptions("[Options]\nextendedInterface=True\nrecursiveDirScan=True\n[Path]\nTargetKVRPath=C:\\kvr\n");
  ASSERT_TRUE(fixture_.host().LoadPlugins()) << fixture_.host().LastError();
  xthost::SendMenuAdd(fixture_.host());
  Books();
  Folder("C:\\books\\sub");
  fs::copy_file(kSample, Native("C:\\books\\sub\\c.qxp"));
  Write("C:\\kvr\\sub\\c.kvr", "old");
  Click({kGenerateKvr, kOk, kOk, kKeep});
  const std::size_t mark = fixture_.JournalSize();
  ExportBooks();
  Lines opened;
  for (const std::string& line : Seen({"open-dialog"}, mark)) opened.push_back(line.substr(12));
  EXPECT_EQ(opened, (Lines{"code=0x1006", "code=0x1007", "code=0x100b"}));
  EXPECT_EQ(ReadAll(Native("C:\\kvr\\sub\\c.kvr")), "old");
  EXPECT_TRUE(fs::exists(Native("C:\\kvr\\a.kvr")));
}

TEST_F(FolderDialogs, BothTargetsAreAskedForBeforeAnythingRuns) {
  // KVR and PDF: a cancelled PDF question converts nothing, not even the
  // containers that nobody asked about.
  Start("TargetKVRPath=C:\\kvr\nTargetPDFPath=C:\\pdf\n");
  Books();
  Folder("C:\\kvr");
  Write("C:\\pdf\\a.pdf", "old");
  Click({kGenerateKvr, kGeneratePdf, kOk, kOk, 1016});
  std::size_t mark = fixture_.JournalSize();
  ExportBooks();
  Lines opened;
  for (const std::string& line : Seen({"open-dialog"}, mark)) opened.push_back(line.substr(12));
  EXPECT_EQ(opened, (Lines{"code=0x1006", "code=0x1009", "code=0x100c"}));
  EXPECT_FALSE(fs::exists(Native("C:\\kvr\\a.kvr")));
  EXPECT_EQ(ReadAll(Native("C:\\pdf\\a.pdf")), "old");

  // Overwrite: the containers are made first, and one "Conversion
  // finished." follows the PDF files.
  Click({kGenerateKvr, kGeneratePdf, kOk, kOk, 1014});
  mark = fixture_.JournalSize();
  ExportBooks();
  EXPECT_TRUE(fs::exists(Native("C:\\kvr\\a.kvr")));
  EXPECT_TRUE(fs::exists(Native("C:\\kvr\\b.kvr")));
  EXPECT_EQ(Finished(mark), 1u);
}

TEST_F(FolderDialogs, TheImportDialogTakesChosenFoldersOnly) {
  // No source folder stored: OK stays disabled until both are chosen, and
  // typing into a field puts its folder back.
  Start("TargetBookPath=C:\\out\n");
  Folder("C:\\kvr");
  Folder("C:\\out");
  auto& ui = fixture_.host().Ui();
  ui.QueueClick(1023);  // disabled
  ui.QueueTyping(1005, u"C:\\elsewhere");
  ui.QueueFolder("C:\\kvr");
  ui.QueueClick(1002);  // select the source folder
  ui.QueueTyping(1003, u"D:\\x");
  ui.QueueClick(1022);  // cancel
  std::size_t mark = fixture_.JournalSize();
  ASSERT_TRUE(xthost::PickMenuItem(fixture_.host(), " Import multiple Morvane files"));
  EXPECT_EQ(
      Seen({"dialog-item", "dialog-click", "dialog-type", "browse-folder"}, mark),
      (Lines{"dialog-item code=0x100a item=1002 enabled",
             "dialog-item code=0x100a item=1003 edit flags=32 width=80 limit=1000 range=0..100 height=26",
             "dialog-item code=0x100a item=1004 enabled",
             "dialog-item code=0x100a item=1005 edit flags=32 width=80 limit=1000 range=0..100 height=26",
             "dialog-item code=0x100a item=1023 disabled", "dialog-item code=0x100a item=1005 text=\"C:\\out\"",
             "dialog-click code=0x100a item=1023 disabled", "dialog-type code=0x100a item=1005 text=\"C:\\elsewhere\"",
             "dialog-item code=0x100a item=1005 text=\"C:\\out\"", "dialog-click code=0x100a item=1002",
             "browse-folder \"Select folder\" initial=\" \" -> C:\\kvr",
             "dialog-item code=0x100a item=1003 text=\"C:\\kvr\"", "dialog-item code=0x100a item=1023 enabled",
             "dialog-type code=0x100a item=1003 text=\"D:\\x\"", "dialog-item code=0x100a item=1003 text=\"C:\\kvr\"",
             "dialog-click code=0x100a item=1022"}));
  EXPECT_NE(fixture_.Options().find("SourceKVRPath=C:\\kvr\n"), std::string::npos) << fixture_.Options();
}

TEST(FolderDialogsCommandLine, TypingIsScriptedLikeClicks) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  fixture.WriteOptions("[Options]\nextendedInterface=True\n");
  const std::string app = "--app '" + fixture.AppFolder().string() + "'";
  std::string output;
  EXPECT_EQ(integration::RunXthost(app + " --journal - --type '1003=C:\\typed' --click 1022 --pick 'Import multiple Morvane files'",
                                   output),
            0)
      << output;
  // No folder was chosen: the field is emptied again.
  const std::size_t typed = output.find("\ndialog-type code=0x100a item=1003 text=\"C:\\typed\"\n");
  ASSERT_NE(typed, std::string::npos) << output;
  EXPECT_NE(output.find("\ndialog-item code=0x100a item=1003 text=\"\"\n", typed), std::string::npos) << output;

  output.clear();
  EXPECT_EQ(integration::RunXthost(app + " --type 1003", output), 2);
  EXPECT_NE(output.find("xthost: --type needs ITEM=TEXT (an item id and UTF-8 text)\n"), std::string::npos) << output;
}

TEST_F(FolderDialogs, AConfirmedImportConvertsTheContainersBackUnlessKeepingWasAsked) {
  // The containers of the two projects, made through the KVR dialog.
  Start("TargetKVRPath=C:\\kvr\nSourceKVRPath=C:\\kvr\nTargetBookPath=C:\\out\n");
  Books();
  Folder("C:\\kvr");
  Click({kGenerateKvr, kOk, kOk});
  ExportBooks();
  ASSERT_TRUE(fs::exists(Native("C:\\kvr\\b.kvr")));

  // A project of another name stands where a.qxp goes.
  const std::string other = ReadAll(DURNO_SAMPLES_DIR "/cyrillic.qxp");
  Folder("C:\\out");
  Write("C:\\out\\a.qxp", other);
  const struct {
    const char* name;
    std::int32_t answer;
    bool replaced;
    bool ran;
  } cases[] = {
      {"keep existing files", 1018, false, true},
      {"cancel", 1019, false, false},
      {"overwrite", 1017, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Native("C:\\out\\b.qxp"));
    Click({1023, c.answer});
    const std::size_t mark = fixture_.JournalSize();
    ASSERT_TRUE(xthost::PickMenuItem(fixture_.host(), " Import multiple Morvane files"));
    Lines opened;
    for (const std::string& line : Seen({"open-dialog"}, mark)) opened.push_back(line.substr(12));
    EXPECT_EQ(opened, (Lines{"code=0x100a", "code=0x100d"}));
    const std::string b = ReadAll(Native("C:\\out\\b.qxp"));
    EXPECT_EQ(!b.empty(), c.ran);
    const std::string a = ReadAll(Native("C:\\out\\a.qxp"));
    EXPECT_EQ(a, c.replaced ? b : other);
    EXPECT_EQ(Finished(mark), c.ran ? 1u : 0u);
  }
}

// The question before an import looks for projects in the target folder by
// opening each; one the user has open there stays open, unsaved changes and
// all, whatever the answer.
TEST_F(FolderDialogs, TheCheckForExistingProjectsLeavesOneTheUserHasOpen) {
  Start("SourceKVRPath=C:\\kvr\nTargetBookPath=C:\\out\n");
  Folder("C:\\kvr");
  Folder("C:\\out");
  fs::copy_file(kSample, Native("C:\\out\\a.qxp"));
  const auto opened = fixture_.host().State().documents.Open("C:\\out\\a.qxp");
  ASSERT_TRUE(opened.project) << opened.error;
  Click({1023, 1019});  // OK, then cancel the question
  const std::size_t mark = fixture_.JournalSize();
  ASSERT_TRUE(xthost::PickMenuItem(fixture_.host(), " Import multiple Morvane files"));
  Lines asked;
  for (const std::string& line : Seen({"open-dialog"}, mark)) asked.push_back(line.substr(12));
  EXPECT_EQ(asked, (Lines{"code=0x100a", "code=0x100d"}));
  EXPECT_EQ(fixture_.host().State().documents.Projects().size(), 1u);
  EXPECT_EQ(Seen({"close-project"}, mark), Lines{});
}

TEST_F(FolderDialogs, AFileSkippedForItsExistingResultLeavesTheUsersOpenProjectAsItIs) {
  Start("TargetKVRPath=C:\\kvr\n");
  Books();
  Folder("C:\\kvr");
  Write("C:\\kvr\\a.kvr", "old");
  auto& documents = fixture_.host().State().documents;
  const auto opened = documents.Open("C:\\books\\a.qxp");
  ASSERT_TRUE(opened.project) << opened.error;
  documents.MarkChanged(*documents.Front());
  Click({kGenerateKvr, kOk, kOk, kKeep});
  const std::size_t mark = fixture_.JournalSize();
  ExportBooks();
  // a.qxp was refused (its result stays); the user's edits to it stay open.
  EXPECT_EQ(ReadAll(Native("C:\\kvr\\a.kvr")), "old");
  EXPECT_TRUE(fs::exists(Native("C:\\kvr\\b.kvr")));
  const auto* const still = documents.FindByPath("C:\\books\\a.qxp");
  ASSERT_NE(still, nullptr);
  EXPECT_TRUE(still->changed);
  for (const std::string& line : Seen({"close-project"}, mark)) EXPECT_EQ(Count(line, "a.qxp"), 0u) << line;
}

}  // namespace
