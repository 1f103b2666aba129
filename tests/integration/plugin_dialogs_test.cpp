// The plug-in's dialogs in the host replacement, read from the journal: the
// source-folder dialog of the menu and the target-folder dialogs its check
// boxes open, and the "Opening..." dialog that clicks away the host's alerts
// while a document opens.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host_fixture.h"
#include "model/HostState.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/documents.h"
#include "xtapi/tables.h"

namespace {

using integration::HostFixture;
using Lines = std::vector<std::string>;

// The host hands out the fifteen custom codes in order from 0x1000.
constexpr std::uint32_t kExportDoneDialog = 0x1001;
// 0x100e is 0x1000 + 14, the last of the fifteen custom codes; 0x1001 above is the second.
constexpr std::uint32_t kOpeningDialog = 0x100e;

// The options are written before the plug-ins load, and the menu items are added after the load.
// ASSERT_TRUE in a void helper returns only from this helper, so a failed load does not by itself
// stop the calling test.
void Start(HostFixture& fixture) {
  fixture.WriteOptions("[Options]\nextendedInterface=True\n");
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  xthost::SendMenuAdd(fixture.host());
}

// Builds the host table E::kTable with no plug-in storage (nullptr, 0) and returns its entry
// E::kIndex cast to E::Fn. The tests can then call the host's own functions as the plug-in would.
template <typename E>
typename E::Fn HostEntry(xthost::Host& host) {
  return xtapi::TableEntry<typename E::Fn>(host.Tables().Build(E::kTable, nullptr, 0), E::kIndex);
}

// Each case queues the folder choice and then its clicks, which the dialogs use up in order. In
// "ticked twice", 1001 is clicked twice and ends clear, so OK opens only the source dialog 0x1006,
// as in "neither". In "cancelled", 1005 opens no target dialog even with both boxes ticked.
TEST(PluginDialogs, TheSourceFolderDialogOpensTheTargetDialogsItWasTickedFor) {
  const struct {
    const char* name;
    std::vector<std::int32_t> clicks;
    Lines opened;
  } cases[] = {
      {"both", {1001, 1002, 1004}, {"code=0x1006", "code=0x1009"}},
      {"containers", {1001, 1004}, {"code=0x1006", "code=0x1007"}},
      {"PDF files", {1002, 1004}, {"code=0x1006", "code=0x1008"}},
      {"neither", {1004}, {"code=0x1006"}},
      {"ticked twice", {1001, 1001, 1004}, {"code=0x1006"}},
      {"cancelled", {1001, 1002, 1005}, {"code=0x1006"}},
  };
  // One fixture serves every case, so each case reads the journal only from its own mark.
  HostFixture fixture;
  Start(fixture);
  // Native maps the Windows-style path into the sandbox, so the queued "C:\books" choice names a
  // folder that exists.
  std::filesystem::create_directories(fixture.sandbox().Native("C:\\books"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.host().Ui().QueueFolder("C:\\books");
    for (const std::int32_t click : c.clicks) fixture.host().Ui().QueueClick(click);
    const std::size_t mark = fixture.JournalSize();
    ASSERT_TRUE(xthost::PickMenuItem(fixture.host(), " Export multiple documents"));
    Lines opened;
    // substr(12) drops the "open-dialog " prefix, which is 11 letters plus a space, leaving
    // "code=0x...".
    for (const std::string& line : fixture.Lines({"open-dialog"}, mark)) opened.push_back(line.substr(12));
    EXPECT_EQ(opened, c.opened);
    // The boxes start clear and enabled; what the user ticked is what counts.
    Lines items;
    // Only the source dialog's item lines are kept. Clicks go to the journal as dialog-click
    // lines, so these four lines show only the dialog's setup.
    for (const std::string& line : fixture.Lines({"dialog-item"}, mark)) {
      if (line.starts_with("dialog-item code=0x1006 ")) items.push_back(line);
    }
    EXPECT_EQ(items, (Lines{"dialog-item code=0x1006 item=1001 value=0", "dialog-item code=0x1006 item=1002 value=0",
                            "dialog-item code=0x1006 item=1001 enabled", "dialog-item code=0x1006 item=1002 enabled"}));
  }
  // Lines is read here without a mark, so front() is the source dialog shown for the first case.
  EXPECT_EQ(fixture.Lines({"dialog-shown"}).front(),
            "dialog-shown code=0x1006 resource=108 title=\"Export Current Source Folder\" items: [1001] check box "
            "\"Generate KVR files\", [1002] check box \"Generate PDF files\", [1004] button \"OK\", [1005] button "
            "\"Cancel\"");
  fixture.host().Shutdown();
}

TEST(PluginDialogs, OpeningClicksAwayAHostAlertWhileADocumentOpens) {
  HostFixture fixture;
  Start(fixture);
  xthost::Host& host = fixture.host();
  std::filesystem::copy_file(DURNO_SAMPLES_DIR "/two-layouts.qxp", fixture.sandbox().Native("C:\\two.qxp"));

  // The engine shows "Opening..." while it opens the chosen document.
  std::uint32_t opening = 0;
  // Made through the host table as the engine makes it. The journal shows a timer of 40 set up for
  // code 0x100e before the dialog is shown.
  ASSERT_EQ(HostEntry<xtapi::xcfh::CreateModelessDialog>(host)(kOpeningDialog, &opening), xtapi::kNoError);
  EXPECT_EQ(fixture.Lines({"dialog-shown", "dialog-timer"}),
            (Lines{"dialog-timer code=0x100e 40",
                   "dialog-shown code=0x100e resource=106 modeless title=\"\" items: \"Opening...\""}));

  // No alert: its timer runs while another dialog waits, and nothing is
  // clicked (the dialog that waits is no host alert).
  std::size_t mark = fixture.JournalSize();
  // Clicking item 1 answers the modal dialog. While it waits, the Opening dialog's periodic
  // handler runs once, looks up two window titles, finds neither and posts nothing.
  host.Ui().QueueClick(1);
  std::int32_t answer = 0;
  ASSERT_EQ(HostEntry<xtapi::xcfh::OpenModalDialog>(host)(kExportDoneDialog, &answer), xtapi::kNoError);
  EXPECT_EQ(answer, xtapi::kDialogAnswerConfirmed);
  EXPECT_EQ(fixture.Lines({"dialog-periodic", "find-window", "get-dialog-item", "post-message"}, mark),
            (Lines{"dialog-periodic code=0x100e", "find-window #32770|QuarkXPress (tm) -> none",
                   "find-window #32770|QuarkXPress Passport (tm) -> none"}));

  // An alert while the document opens: exactly two clicks on its item 2.
  host.Ui().QueueOpenAlert("Some fonts used in this project are missing.");
  // The file object names the copied sample with the host's creator, as the open call expects.
  const std::uint32_t file = host.State().objects.NewFileObject({"C:\\two.qxp", xtapi::kHostCreator});
  mark = fixture.JournalSize();
  ASSERT_EQ(HostEntry<xtapi::xddl::OpenDocument>(host)(file, xtapi::kOpenNormal), xtapi::kNoError);
  const Lines seen = fixture.Lines({"find-window", "get-dialog-item", "post-message", "alert", "open-document"}, mark);
  // The expected six lines are one lookup, one item fetch, two posted messages, the alert and the
  // open. The second title is not looked up because the first one was found.
  ASSERT_EQ(seen.size(), 6u) << ::testing::PrintToString(seen);
  // The window's text differs from run to run, so it is taken from the first line and reused in
  // the lines that follow.
  const std::string window = seen[0].substr(seen[0].find("window="));
  EXPECT_EQ(seen[0], "find-window #32770|QuarkXPress (tm) -> " + window);
  EXPECT_EQ(seen[1].substr(0, seen[1].find(" -> ")), "get-dialog-item " + window + " item=2");
  // The Win32 button-down then button-up messages, both sent to item 2 of the found window.
  EXPECT_EQ(seen[2], "post-message " + window + " item=2 0x201 1 0x10001");
  EXPECT_EQ(seen[3], "post-message " + window + " item=2 0x202 0 0x10001");
  EXPECT_EQ(seen[4], "alert open \"Some fonts used in this project are missing.\" -> 2 (clicked)");
  EXPECT_EQ(seen[5], "open-document C:\\two.qxp flags=31 result=0");
  // The alert is gone: the next look finds nothing.
  mark = fixture.JournalSize();
  // Once the alert is gone, the periodic look runs again. Both titles miss (two find-window lines)
  // and no message is posted.
  host.Ui().QueueClick(1);
  HostEntry<xtapi::xcfh::OpenModalDialog>(host)(kExportDoneDialog, &answer);
  EXPECT_TRUE(fixture.Lines({"post-message"}, mark).empty());
  EXPECT_EQ(fixture.Lines({"find-window"}, mark).size(), 2u);

  // The engine closes it once the document is open.
  std::uint32_t previous = 0;
  // Making the Opening dialog current saves the one before it in previous. EndDialog(0) closes the
  // current dialog, and EndDialogWork gives back the saved one; closing without this step would
  // act on whichever dialog was current.
  ASSERT_EQ(HostEntry<xtapi::xcfh::BeginDialogWork>(host)(opening, &previous), xtapi::kNoError);
  EXPECT_EQ(HostEntry<xtapi::xcfh::EndDialog>(host)(0), xtapi::kNoError);
  HostEntry<xtapi::xcfh::EndDialogWork>(host)(previous);
  host.Shutdown();
  // The check comes after Shutdown, so it proves the Opening dialog was closed rather than cleaned
  // up at exit.
  EXPECT_TRUE(fixture.Lines({"dialog-left-open"}).empty());
}

TEST(PluginDialogs, TheCommandLineScriptsDialogsAndChoosers) {
  // RunXthost starts the built executable, which this environment variable points to, so without
  // it the test is skipped instead of failing.
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  fixture.WriteOptions("[Options]\nextendedInterface=True\n");
  std::filesystem::create_directories(fixture.sandbox().Native("C:\\books"));
  const std::string app = "--app '" + fixture.AppFolder().string() + "'";
  std::string output;
  // "--journal -" sends the journal to output. The queued choices are used in order, and after a
  // tick of 1002 and OK the PDF target dialog 0x1008 is expected.
  EXPECT_EQ(integration::RunXthost(app + " --journal - --folder 'C:\\books' --click 1002 --click 1004 --file 'C:\\a.kvr,C:\\b.kvr'"
                                         " --cancel-file --escape --open-alert 'Fonts are missing.'"
                                         " --pick 'Export multiple documents'",
                                   output),
            0)
      << output;
  EXPECT_NE(output.find("dialog-click code=0x1006 item=1002 value=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nopen-dialog code=0x1008\n"), std::string::npos) << output;

  output.clear();
  // A flag missing its argument ends with exit code 2 and names the flag.
  EXPECT_EQ(integration::RunXthost(app + " --file", output), 2);
  EXPECT_NE(output.find("xthost: --file needs a file\n"), std::string::npos) << output;
}

}  // namespace
