// The save prompt of a changed project before the export, option
// "autoOverwriteSource" against each way the plug-in runs: at the desk, as
// a conversion server, during a batch order, and under the batch-run marker
// of an outside controller.
#include <gtest/gtest.h>

#include <filesystem>

#include "export_road.h"
#include "host_fixture.h"
#include "model/HostState.h"
#include "platform/win_registry.h"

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

}  // namespace
