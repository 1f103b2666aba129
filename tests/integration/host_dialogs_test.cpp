// The host replacement's modal dialogs and folder chooser, driven through
// the dialog table the way a plug-in calls it. The plug-in's own dialogs name
// no resource yet, so a stand-in dialog callback plays one here.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/TextEncoding.h"
#include "sandbox.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/tables.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t kDialogCode = 0x1006;

// The dialog table as the plug-in holds it.
xtapi::XTTable dialogTable = nullptr;

// A source-folder-like dialog: resource 108; OK (1004) ends it with 1,
// Cancel (1005) with 0; records every message it gets.
std::vector<std::uint32_t> received;

xtapi::XTStatus StandInDialog(void* record) {
  auto* const message = static_cast<xtapi::XTDialogRec*>(record);
  received.push_back(message->message);
  const auto end = xtapi::TableEntry<xtapi::xcfh::EndModalDialog::Fn>(dialogTable, xtapi::xcfh::EndModalDialog::kIndex);
  if (message->message == xtapi::kDialogWhichResource) {
    *message->result = 108;
    message->handled = 1;
  } else if (message->message == xtapi::kDialogItemHit && (message->itemId == 1004 || message->itemId == 1005)) {
    end(message->itemId == 1004 ? 1 : 0);
  }
  return 0;
}

class HostDialogs : public testing::Test {
 protected:
  HostDialogs() : host_({box_.Root() / "app", {}}) {
    received.clear();
    table_ = dialogTable = host_.Tables().Build(xtapi::xcfh::kCode, nullptr, 0);
  }
  ~HostDialogs() override { dialogTable = nullptr; }

  std::int32_t Open(std::uint32_t code, xtapi::XTStatus expected = xtapi::kNoError) {
    std::int32_t result = -1;
    const auto open = xtapi::TableEntry<xtapi::xcfh::OpenModalDialog::Fn>(table_, xtapi::xcfh::OpenModalDialog::kIndex);
    EXPECT_EQ(open(code, &result), expected);
    return result;
  }

  xtapi::XTStatus Browse(const std::string& initial, std::int16_t& volume, std::int32_t& folder) {
    const std::uint32_t prompt = host_.State().objects.NewString(u"Pick");
    const std::uint32_t start = host_.State().objects.NewString(xthost::model::Windows1252ToUtf16(initial));
    const auto browse = xtapi::TableEntry<xtapi::xcfh::BrowseFolder::Fn>(table_, xtapi::xcfh::BrowseFolder::kIndex);
    return browse(prompt, start, 0, &volume, &folder);
  }

  Lines Journal(const std::string& kind) const { return host_.GetJournal().Details(kind); }

  testing_support::Sandbox box_;
  xthost::Host host_;
  xtapi::XTTable table_ = nullptr;
};

TEST_F(HostDialogs, ADialogRunsOnItsScriptedClicksOrIsConfirmed) {
  host_.AddCallback(kDialogCode, &StandInDialog, 200);
  host_.Ui().QueueClick(7);  // an item the dialog ignores
  host_.Ui().QueueClick(1005);
  host_.Ui().QueueClick(1004);  // left for the next dialog
  EXPECT_EQ(Open(kDialogCode), 0);
  EXPECT_EQ(received, (std::vector<std::uint32_t>{xtapi::kDialogWhichResource, xtapi::kDialogSetUp, xtapi::kDialogShown,
                                                  xtapi::kDialogItemHit, xtapi::kDialogItemHit, xtapi::kDialogEnded}));
  EXPECT_EQ(Open(kDialogCode), 1);
  EXPECT_EQ(Open(kDialogCode), 1);  // no clicks left: confirmed
  EXPECT_EQ(Journal("dialog-closed"), (Lines{"code=0x1006 result=0", "code=0x1006 result=1", "code=0x1006 result=1"}));
  EXPECT_EQ(Journal("dialog-end"),
            (Lines{"code=0x1006 result=0", "code=0x1006 result=1", "code=0x1006 result=1 (default)"}));
  EXPECT_EQ(Journal("dialog-shown").front(), "code=0x1006 resource=108");

  // Without a callback, or one that names no resource, nothing is shown.
  EXPECT_EQ(Open(0x2000, xtapi::kNotAvailable), -1);
  EXPECT_EQ(Journal("dialog-refused"), Lines{"code=0x2000 no resource"});
  // Ending a dialog when none runs is refused.
  const auto end = xtapi::TableEntry<xtapi::xcfh::EndModalDialog::Fn>(table_, xtapi::xcfh::EndModalDialog::kIndex);
  EXPECT_EQ(end(1), xtapi::kParamError);
}

TEST_F(HostDialogs, TheFolderChooserTakesTheScriptedFolderOrConfirmsTheFirstOne) {
  std::filesystem::create_directories(box_.Native("C:\\books\\old"));
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  host_.Ui().QueueFolder("C:\\books");
  ASSERT_EQ(Browse("C:\\books\\old", volume, folder), xtapi::kNoError);
  EXPECT_EQ(volume, -3);
  EXPECT_EQ(host_.State().specs.PathOf(volume, folder, ""), "C:\\books");

  ASSERT_EQ(Browse("C:\\books\\old", volume, folder), xtapi::kNoError);  // nothing scripted: confirmed
  EXPECT_EQ(host_.State().specs.PathOf(volume, folder, ""), "C:\\books\\old");

  host_.Ui().QueueFolder(std::nullopt);
  EXPECT_EQ(Browse("C:\\books", volume, folder), xtapi::kUserCanceled);
  host_.Ui().QueueFolder("C:\\missing");
  EXPECT_EQ(Browse("C:\\books", volume, folder), xtapi::kFolderNotFound);
  EXPECT_EQ(Browse(" ", volume, folder), xtapi::kUserCanceled);  // nothing to confirm
  EXPECT_EQ(
      Journal("browse-folder"),
      (Lines{"\"Pick\" initial=\"C:\\books\\old\" -> C:\\books",
             "\"Pick\" initial=\"C:\\books\\old\" -> C:\\books\\old", "\"Pick\" initial=\"C:\\books\" -> cancel",
             "\"Pick\" initial=\"C:\\books\" -> C:\\missing (no such folder)", "\"Pick\" initial=\" \" -> cancel"}));
}

}  // namespace
