// The save prompt of a changed project before the export, option
// "autoOverwriteSource" against each way the plug-in runs: at the desk, as
// a conversion server, during a batch order, under the batch-run marker of
// an outside controller, and in a folder run over projects the user has
// open and has typed into, where an answer may hold for the whole process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export_road.h"
#include "host_fixture.h"
#include "model/HostState.h"
#include "platform/win_registry.h"
#include "ui/MenuBar.h"
#include "ui/Typing.h"
#include "ui/UiRecorder.h"

namespace {

using integration::Count;
using integration::HostFixture;

constexpr char kProject[] = DURNO_FIXTURES_DIR "/export.qxp";

constexpr char kSavedLine[] = "User pressed OK or auto-saving is allowed => Trying to save file ... OK\n";
constexpr char kRefusedLine[] = "User pressed CANCEL or auto-saving is not allowed.\n";
constexpr char kFailedLine[] = "\nSUPPRESSED DIALOG:\tResult\t->\tExport failed\n";
constexpr char kSuppressedPrompt[] = "\nSUPPRESSED DIALOG:\t\t->\tFile was changed. Save it?\n";
// Nothing unattended records a target here: the menu is not how those runs
// convert, so the action stops at its target.
constexpr char kNoTargetLine[] = "Export: the target could not be created: \n";

enum class Channel { kDesk, kServer, kBatch, kMarker };

// Sets the channel up before the plug-in loads; the options it needs.
std::string Prepare(const HostFixture& fixture, Channel channel) {
  switch (channel) {
    case Channel::kDesk:
      return "";
    case Channel::kServer:
      return "[Server]\nserverMode=True\n";
    case Channel::kBatch:
      // A running order; no idle message is sent, so it never starts.
      fixture.sandbox().WriteFile("C:\\batch\\order.ini",
                                  "[General]\nMode=Export\nWaitOnIdle=False\n[Path]\nSource=C:\\in\nTarget=C:\\out\n"
                                  "[Status]\nActive=True\n");
      return "[Path]\nBatchFilePath=C:\\batch\\order.ini\n";
    case Channel::kMarker: {
      HKEY key = nullptr;
      EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\Durno 50 Batch Mode", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
                0);
      RegCloseKey(key);
      return "";
    }
  }
  return "";
}

// The host's saves of the project before the target is settled (the
// export saves it again later).
std::size_t SavesBeforeTarget(const std::vector<std::string>& lines) {
  std::size_t saves = 0;
  for (const auto& line : lines) {
    if (line.rfind("save-file-dialog", 0) == 0 || line.rfind("close-project", 0) == 0) break;
    if (line.rfind("save-document", 0) == 0) ++saves;
  }
  return saves;
}

TEST(ExportSavePrompt, TheOptionAndTheWayThePlugInRunsDecideThePromptAndTheSave) {
  const struct {
    Channel channel;
    int option;
    bool shown;       // the prompt reaches the host
    bool suppressed;  // the prompt is logged in its place
    const char* saveLine;
    bool saved;
    bool exported;  // otherwise the action stops and closes the project
    const char* stopLine;
  } rows[] = {
      // At the desk the user always answers (the host's default saves).
      {Channel::kDesk, 0, true, false, kSavedLine, true, true, ""},
      {Channel::kDesk, 1, true, false, kSavedLine, true, true, ""},
      {Channel::kDesk, 2, true, false, kSavedLine, true, true, ""},
      // A server or a running batch saves without asking whatever the option.
      {Channel::kServer, 0, false, false, "", true, false, kNoTargetLine},
      {Channel::kServer, 1, false, false, "", true, false, kNoTargetLine},
      {Channel::kServer, 2, false, false, "", true, false, kNoTargetLine},
      {Channel::kBatch, 0, false, false, "", true, false, kNoTargetLine},
      {Channel::kBatch, 1, false, false, "", true, false, kNoTargetLine},
      {Channel::kBatch, 2, false, false, "", true, false, kNoTargetLine},
      // Under the marker the prompt is suppressed and takes its default:
      // refused for 0, nothing remembered yet for 1 (saves), saves for 2.
      {Channel::kMarker, 0, false, true, kRefusedLine, false, false, kFailedLine},
      {Channel::kMarker, 1, false, true, kSavedLine, true, false, kNoTargetLine},
      {Channel::kMarker, 2, false, true, kSavedLine, true, false, kNoTargetLine},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "channel " << static_cast<int>(row.channel) << " option " << row.option);
    HostFixture fixture;
    const std::string options = Prepare(fixture, row.channel);
    integration::StartWithMenu(fixture,
                               "[Options]\nautoOverwriteSource=" + std::to_string(row.option) + "\n" + options);
    integration::OpenProjectCopy(fixture, kProject, "export.qxp");
    auto& documents = fixture.host().State().documents;
    documents.MarkChanged(*documents.Front());
    const auto lines = integration::ExportThroughMenu(fixture, "C:\\export.kvr");
    std::string journal;
    for (const auto& line : lines) journal += line + "\n";
    const std::string log = fixture.ReportLog();

    EXPECT_EQ(Count(journal, "open-dialog code=0x1005"), row.shown ? 1u : 0u) << journal;
    EXPECT_EQ(Count(log, kSuppressedPrompt), row.suppressed ? 1u : 0u) << log;
    EXPECT_EQ(Count(log, "User pressed"), *row.saveLine ? 1u : 0u) << log;
    if (*row.saveLine) {
      EXPECT_EQ(Count(log, row.saveLine), 1u) << log;
    }
    EXPECT_EQ(SavesBeforeTarget(lines), row.saved ? 1u : 0u) << journal;
    EXPECT_EQ(std::filesystem::exists(fixture.sandbox().Native("C:\\export.kvr")), row.exported);
    if (row.exported) {
      EXPECT_EQ(Count(journal, "open-dialog code=0x1001"), 1u) << journal;  // "Export done"
    } else {
      EXPECT_EQ(Count(log, row.stopLine), 1u) << log;
      EXPECT_EQ(Count(journal, "close-project C:\\export.qxp"), 1u) << journal;
      EXPECT_EQ(Count(journal, "save-file-dialog"), 0u);
      EXPECT_EQ(Count(log, "Conversion failed"), 0u) << log;
    }
    fixture.host().Shutdown();
  }
}

TEST(ExportSavePrompt, InAFolderRunTheOptionSaysWhetherAnAnswerIsAskedForOrRemembered) {
  // Two projects the user opened and typed into are exported by "Export
  // multiple documents" from their folder; then both are changed and
  // exported again in the same process, with no answer given this time
  // (a prompt shown then confirms).
  constexpr std::int32_t kSave = 1;    // "Save File"
  constexpr std::int32_t kCancel = 2;  // "Cancel Export"
  struct Outcome {
    bool aSaved;
    bool bSaved;
  };
  const struct {
    int option;
    std::vector<std::int32_t> answers;  // clicks in the prompts of the first run
    std::size_t shown[2];               // prompts shown in each run
    Outcome outcome[2];
  } rows[] = {
      // Asked for every changed project, every time.
      {0, {kSave, kCancel}, {2, 2}, {{true, false}, {true, true}}},
      // Asked once: the first answer holds for the rest of the process.
      {1, {kCancel}, {1, 0}, {{false, false}, {false, false}}},
      {1, {kSave}, {1, 0}, {{true, true}, {true, true}}},
      // Never asked: saved.
      {2, {}, {0, 0}, {{true, true}, {true, true}}},
  };
  constexpr char kTyped[] = "Typed by hand. ";
  const std::string sample = integration::ReadAll(DURNO_SAMPLES_DIR "/two-layouts.qxp");
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "option " << row.option);
    HostFixture fixture;
    fixture.WriteOptions("[Options]\nextendedInterface=True\nautoOverwriteSource=" + std::to_string(row.option) +
                         "\n[Path]\nTargetKVRPath=C:\\kvr\n");
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    xthost::SendMenuAdd(fixture.host());
    fixture.sandbox().WriteFile("C:\\books\\a.qxp", sample);
    fixture.sandbox().WriteFile("C:\\books\\b.qxp", sample);
    std::size_t saves[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << "run " << run + 1);
      std::filesystem::remove_all(fixture.sandbox().Native("C:\\kvr"));
      std::filesystem::create_directories(fixture.sandbox().Native("C:\\kvr"));
      auto& host = fixture.host();
      for (const char* book : {"C:\\books\\a.qxp", "C:\\books\\b.qxp"}) {
        ASSERT_EQ(host.State().documents.Open(book).status, 0);
        ASSERT_TRUE(xthost::TypeText(host, u"Typed by hand. ")) << host.LastError();
      }
      for (const std::int32_t click : {1001, 1004, 1004}) host.Ui().QueueClick(click);  // KVR files, OK, OK
      if (run == 0) {
        for (const std::int32_t answer : row.answers) host.Ui().QueueClick(answer);
      }
      host.Ui().QueueFolder("C:\\books");
      const std::size_t mark = fixture.JournalSize();
      const std::size_t logMark = fixture.ReportLog().size();
      ASSERT_TRUE(xthost::PickMenuItem(host, " Export multiple documents"));
      std::string journal;
      for (const auto& line : fixture.Lines({}, mark)) journal += line + "\n";
      const std::string log = fixture.ReportLog().substr(logMark);

      EXPECT_EQ(Count(journal, "open-dialog code=0x1005"), row.shown[run]) << journal;
      EXPECT_EQ(Count(log, kSuppressedPrompt), 2 - row.shown[run]) << log;
      const Outcome& outcome = row.outcome[run];
      std::size_t refused = 0;
      for (const auto& [name, saved, count] :
           {std::tuple{"a", outcome.aSaved, &saves[0]}, std::tuple{"b", outcome.bSaved, &saves[1]}}) {
        SCOPED_TRACE(name);
        const std::string book = std::string("C:\\books\\") + name + ".qxp";
        if (saved) ++*count;
        refused += saved ? 0 : 1;
        // Saved with the typed text, or closed with it dropped.
        EXPECT_EQ(Count(integration::ReadAll(fixture.sandbox().Native(book)), kTyped), *count);
        EXPECT_EQ(Count(journal, "close-project " + book + " unsaved changes dropped\n"), saved ? 0u : 1u) << journal;
        EXPECT_EQ(std::filesystem::exists(fixture.sandbox().Native(std::string("C:\\kvr\\") + name + ".kvr")), saved);
      }
      EXPECT_EQ(Count(log, kSavedLine), 2 - refused) << log;
      EXPECT_EQ(Count(log, kRefusedLine), refused);
      EXPECT_EQ(Count(log, kFailedLine), refused);
      EXPECT_EQ(host.State().documents.Front(), nullptr);
    }
    fixture.host().Shutdown();
  }
}

TEST(ExportSavePromptCommandLine, TypedTextMakesTheProjectAskToBeSaved) {
  // The same road from xthost's command line: the project typed into asks
  // to be saved, and "Cancel Export" closes it with the typing dropped.
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  fixture.WriteOptions("[Options]\nextendedInterface=True\nautoOverwriteSource=0\n[Path]\nTargetKVRPath=C:\\kvr\n");
  const std::string sample = integration::ReadAll(DURNO_SAMPLES_DIR "/two-layouts.qxp");
  fixture.sandbox().WriteFile("C:\\books\\a.qxp", sample);
  std::filesystem::create_directories(fixture.sandbox().Native("C:\\kvr"));
  std::string output;
  EXPECT_EQ(integration::RunXthost("--app '" + fixture.AppFolder().string() +
                                       "' --journal - --open 'C:\\books\\a.qxp' --type-text 'Typed by hand. ' --folder 'C:\\books'"
                                       " --click 1001 --click 1004 --click 1004 --click 2"
                                       " --pick 'Export multiple documents'",
                                   output),
            0)
      << output;
  EXPECT_EQ(Count(output, "\ntype-text C:\\books\\a.qxp box=1 at=0 \"Typed by hand. \"\n"), 1u) << output;
  EXPECT_EQ(Count(output, "\nopen-dialog code=0x1005\n"), 1u) << output;
  EXPECT_EQ(Count(output, "\nclose-project C:\\books\\a.qxp unsaved changes dropped\n"), 1u) << output;
  EXPECT_EQ(integration::ReadAll(fixture.sandbox().Native("C:\\books\\a.qxp")), sample);
  EXPECT_FALSE(std::filesystem::exists(fixture.sandbox().Native("C:\\kvr\\a.kvr")));

  output.clear();
  EXPECT_EQ(integration::RunXthost("--app '" + fixture.AppFolder().string() + "' --type-text 'lost'", output), 1);
  EXPECT_EQ(Count(output, "typing \"lost\": no project is open"), 1u) << output;
}

}  // namespace
