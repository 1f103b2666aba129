// The plug-in's menu in the host replacement: its items by mode and options,
// their enabling by the current document, and what picking each one does,
// read from the host's journal, the report log and the options file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "host_fixture.h"
#include "model/HostState.h"
#include "platform/paths.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace {

using integration::Count;
using integration::HostFixture;
using Lines = std::vector<std::string>;

// Extended mode plus both optional export items; the cases below show that the two add-on flags
// alone add nothing without extendedInterface.
constexpr char kEveryItem[] =
    "[Options]\nextendedInterface=True\naddMenuItemExportCoords=True\naddMenuItemExportTgx=True\n";
// Adjacent string literals join with the DURNO_SAMPLES_DIR macro into one path; OpenSample copies
// it into the sandbox, while the command-line test hands it to xthost as it stands.
constexpr char kSample[] = DURNO_SAMPLES_DIR "/two-layouts.qxp";

// Loads the plug-in with these options ("": no options file) and asks it for
// its menu items, as the host does once everything is registered.
void Start(HostFixture& fixture, const std::string& options) {
  // An empty string writes nothing, so the plug-in loads with no options file at all, the first
  // case of ItemTexts' test.
  if (!options.empty()) fixture.WriteOptions(options);
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  // Sent only after LoadPlugins succeeded, since the items are added in answer to this call.
  xthost::SendMenuAdd(fixture.host());
}

Lines ItemTexts(const HostFixture& fixture) {
  Lines texts;
  // Keeps each line from its first quote on, so an entry reads "\" Export XTags\"" with its
  // leading space inside the quotes; a line without a quote would make substr throw
  // std::out_of_range.
  for (const std::string& line : fixture.Lines({"add-menu-item"})) texts.push_back(line.substr(line.find('"')));
  return texts;
}

// A copy in the sandbox: the export items save the project and write
// their targets beside it.
void OpenSample(HostFixture& fixture) {
  // Native maps the host path to a file in the sandbox; copy_file throws if that file already
  // exists, so a fixture opens the sample once.
  std::filesystem::copy_file(kSample, fixture.sandbox().Native("C:\\two-layouts.qxp"));
  const auto opened = fixture.host().State().documents.Open("C:\\two-layouts.qxp");
  ASSERT_EQ(opened.status, 0) << opened.error;
}

// PickMenuItem's answer: false for a disabled item, true once the item was enabled and picked.
bool Pick(HostFixture& fixture, const char* text) { return xthost::PickMenuItem(fixture.host(), text); }

TEST(Menus, ItemsFollowTheModeAndTheOptions) {
  // Quoted with their leading space, exactly as ItemTexts returns them.
  const std::string current = "\" Export current document\"", coords = "\" Export PDF coordinates\"",
                    tgx = "\" Export XTags\"", morvane = "\" Export to Morvane\"",
                    multiple = "\" Export multiple documents\"", import = "\" Import Morvane file\"",
                    importMultiple = "\" Import multiple Morvane files\"";
  const struct {
    const char* name;
    std::string options;
    Lines items;
  } cases[] = {
      {"no options file", "", {current, morvane, import}},
      {"options without extended mode",
       "[Options]\naddMenuItemExportCoords=True\naddMenuItemExportTgx=True\n",
       {current, morvane, import}},
      {"extended mode", "[Options]\nextendedInterface=True\n", {current, morvane, multiple, import, importMultiple}},
      {"extended mode with XTags",
       "[Options]\nextendedInterface=True\naddMenuItemExportTgx=True\n",
       {current, tgx, morvane, multiple, import, importMultiple}},
      {"every item", kEveryItem, {current, coords, tgx, morvane, multiple, import, importMultiple}},
  };
  // A fresh fixture for every case, so one case's options file never reaches the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixture fixture;
    Start(fixture, c.options);
    // Each load makes one menu, numbered 1 by the host.
    EXPECT_EQ(fixture.Lines({"new-menu"}), Lines{"new-menu \"Durno 8\" menu=1"});
    EXPECT_EQ(ItemTexts(fixture), c.items);
    fixture.host().Shutdown();
  }
}

TEST(Menus, ExportItemsAreEnabledOnlyWhileADocumentIsCurrent) {
  HostFixture fixture;
  Start(fixture, kEveryItem);
  // Journal lines from here on only; Lines(..., mark) skips what loading wrote.
  std::size_t mark = fixture.JournalSize();
  EXPECT_FALSE(Pick(fixture, " Export current document"));
  EXPECT_FALSE(Pick(fixture, "Export PDF coordinates"));
  EXPECT_FALSE(Pick(fixture, "Export XTags"));
  // The update run before the pick turns command 2001 off while no document is current.
  EXPECT_EQ(fixture.Lines({"enable-menu-item"}, mark).front(), "enable-menu-item command=2001 off");
  EXPECT_EQ(fixture.Lines({"pick-menu-item"}, mark),
            (Lines{"pick-menu-item \"Export current document\" disabled",
                   "pick-menu-item \"Export PDF coordinates\" disabled", "pick-menu-item \"Export XTags\" disabled"}));
  // A disabled pick neither beeps nor shows a message.
  EXPECT_TRUE(fixture.Lines({"message-box", "beep"}, mark).empty());
  // The items without a document to work on stay enabled.
  EXPECT_TRUE(Pick(fixture, " Export to Morvane"));

  OpenSample(fixture);
  mark = fixture.JournalSize();
  EXPECT_TRUE(Pick(fixture, " Export current document"));
  // With a document current the same update turns all three export commands, 2001 to 2003, on.
  EXPECT_EQ(fixture.Lines({"enable-menu-item"}, mark),
            (Lines{"enable-menu-item command=2001 on", "enable-menu-item command=2002 on",
                   "enable-menu-item command=2003 on"}));

  // Once no document is open they are disabled again at the next update
  // (the export closed the project it exported).
  auto& documents = fixture.host().State().documents;
  // Front() is null because the export closed the project, so the next update disables the items
  // again and the pick fails.
  EXPECT_EQ(documents.Front(), nullptr);
  EXPECT_FALSE(Pick(fixture, " Export XTags"));
  fixture.host().Shutdown();
}

TEST(Menus, PickingAnItemPerformsItsActionAndThenTheBeep) {
  HostFixture fixture;
  Start(fixture, kEveryItem);
  OpenSample(fixture);
  // The export and import items reach their actions: a cancelled chooser
  // ends each with the beep (and the import with "Import failed").
  const struct {
    const char* item;
    Lines seen;
  } exports[] = {
      {" Export current document", {"beep 0", "open-dialog code=0x1002", "beep 0"}},
      {" Export to Morvane", {"beep 0"}},
      {" Import Morvane file", {"beep 0", "open-dialog code=0x1004", "beep 0"}},
  };
  for (const auto& c : exports) {
    SCOPED_TRACE(c.item);
    // An empty queue makes every file chooser come back cancelled.
    fixture.host().Ui().QueueFiles({});
    const std::size_t mark = fixture.JournalSize();
    ASSERT_TRUE(Pick(fixture, c.item));
    // Export to Morvane beeps without opening a chooser; the other two beep before and after
    // theirs.
    EXPECT_EQ(fixture.Lines({"message-box", "beep", "open-dialog"}, mark), c.seen);
  }
  fixture.host().Shutdown();
  // None of these items switches the multiple-document mode, so no mode line is written.
  EXPECT_EQ(Count(fixture.ReportLog(), "MultiDoc mode"), 0u);
}

TEST(Menus, MultipleDocumentItemsOpenTheFolderDialogsInMultiDocumentMode) {
  HostFixture fixture;
  Start(fixture, "[Options]\nextendedInterface=True\n");
  // The folder the queued browse answer names must exist in the sandbox.
  std::filesystem::create_directories(fixture.sandbox().Native("C:\\books"));

  // Export: browse for the source folder, keep it, open the source-folder dialog (#6).
  fixture.host().Ui().QueueFolder("C:\\books");
  std::size_t mark = fixture.JournalSize();
  ASSERT_TRUE(Pick(fixture, " Export multiple documents"));
  // No folder is stored yet, so the browse starts from " "; the picked folder is kept and dialog
  // 0x1006 opens.
  EXPECT_EQ(fixture.Lines({"browse-folder", "open-dialog", "message-box", "beep"}, mark),
            (Lines{"browse-folder \"Browse for Source Folder with QXP files\" initial=\" \" -> C:\\books",
                   "open-dialog code=0x1006"}));
  // The chosen folder is in the options file at once, before any unload.
  EXPECT_NE(fixture.Options().find("SourceBookPath=C:\\books\n"), std::string::npos) << fixture.Options();
  std::string log = fixture.ReportLog();
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tON\n"), 1u);
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tOFF\n"), 1u);
  // One ON line then one OFF line surround each multiple-document action.
  EXPECT_LT(log.find("MultiDoc mode:\tON"), log.find("MultiDoc mode:\tOFF"));

  // A cancelled browse opens nothing and keeps the folder.
  fixture.host().Ui().QueueFolder(std::nullopt);
  mark = fixture.JournalSize();
  ASSERT_TRUE(Pick(fixture, " Export multiple documents"));
  EXPECT_EQ(fixture.Lines({"browse-folder", "open-dialog"}, mark),
            Lines{"browse-folder \"Browse for Source Folder with QXP files\" initial=\"C:\\books\" -> cancel"});
  EXPECT_NE(fixture.Options().find("SourceBookPath=C:\\books\n"), std::string::npos);

  // Import: the folder-import dialog (#10), no browse.
  mark = fixture.JournalSize();
  ASSERT_TRUE(Pick(fixture, " Import multiple Morvane files"));
  // The folder import opens dialog 0x100a directly, with no browse.
  EXPECT_EQ(fixture.Lines({"browse-folder", "open-dialog"}, mark), Lines{"open-dialog code=0x100a"});

  // Any other item says nothing about the mode.
  ASSERT_TRUE(Pick(fixture, " Import Morvane file"));
  log = fixture.ReportLog();
  // Three pairs: one for each multiple-document pick, the cancelled browse included; Import
  // Morvane file adds none.
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tON\n"), 3u);
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tOFF\n"), 3u);
  // The last mode line written is OFF, so the mode never stays on after an item.
  EXPECT_EQ(log.rfind("MultiDoc mode"), log.rfind("MultiDoc mode:\tOFF"));
  fixture.host().Shutdown();
}

TEST(Menus, AFolderPathTooLongForTheBrowseFailsCleanly) {
  HostFixture fixture;
  Start(fixture, "[Options]\nextendedInterface=True\n[Path]\nSourceBookPath=C:\\" + std::string(300, 'a') + "\n");
  const std::size_t mark = fixture.JournalSize();
  ASSERT_TRUE(Pick(fixture, " Export multiple documents"));
  // Neither browse nor dialog opens, yet the ON/OFF pair is still written once.
  EXPECT_TRUE(fixture.Lines({"browse-folder", "open-dialog"}, mark).empty());
  const std::string log = fixture.ReportLog();
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tON\n"), 1u);
  EXPECT_EQ(Count(log, "\nMultiDoc mode:\tOFF\n"), 1u);
  fixture.host().Shutdown();
}

TEST(Menus, TheCommandLineRunsItsStepsInOrder) {
  // The test runs the separate xthost program, which it finds only under ctest.
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  fixture.WriteOptions(kEveryItem);
  const std::string app = "--app '" + fixture.AppFolder().string() + "'";
  std::string output;
  // With "--journal -" the journal goes to the output; a pick of a disabled item ends the run with
  // exit code 1.
  EXPECT_EQ(integration::RunXthost(app + " --journal - --pick 'Export current document'", output), 1);
  EXPECT_NE(output.find("pick-menu-item \"Export current document\" disabled\n"), std::string::npos) << output;
  EXPECT_NE(output.find("xthost: menu item \"Export current document\" is disabled\n"), std::string::npos);

  output.clear();
  const std::string sample = std::string("'") + kSample + "'";
  // Open the sample, make it current, queue a cancelled file and a cancelled folder, pick both
  // items, then idle once; the run must exit 0.
  EXPECT_EQ(integration::RunXthost(app + " --journal - --open " + sample + " --current " + sample +
                        " --cancel-file --pick 'Export XTags' --cancel-folder --pick 'Export multiple documents' --idle 1",
                    output),
            0)
      << output;
  const std::size_t made = output.find("make-current ");
  const std::size_t picked = output.find("save-file-dialog \"TGX output file name:\"");
  const std::size_t browsed = output.find("\" -> cancel\n");
  const std::size_t idle = output.find("\ncallback code=0xa ");
  EXPECT_LT(made, picked) << output;
  EXPECT_LT(picked, browsed);
  EXPECT_LT(browsed, idle);
  // A missing idle line gives npos, which the EXPECT_LT above would pass, so its presence is
  // checked here.
  EXPECT_NE(idle, std::string::npos);

  output.clear();
  // Naming a document that was never opened ends the run with exit code 1.
  EXPECT_EQ(integration::RunXthost(app + " --current 99", output), 1);
  EXPECT_NE(output.find("xthost: no open document 99\n"), std::string::npos) << output;
}

}  // namespace
