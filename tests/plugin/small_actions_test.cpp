// The plug-in's small actions with the plug-in linked in and activated
// through the host replacement: the menu buttons' accessors, the progress
// display (an alert of the progress dialog's resource) and the selected-text
// operation, which beeps without a selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "XTension/Activation.h"
#include "XTension/HostTables.h"
#include "XTension/Swing.h"
#include "core/Host.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "sandbox.h"

namespace {

using V = XTVoidRec*;

class SmallActions : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XT_REGISTRY", (box_.Root() / "registry").c_str(), 1);
    host_ = std::make_unique<xthost::Host>(xthost::Host::Options{box_.Root() / "app", {}});
    ASSERT_TRUE(host_->LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) << host_->LastError();
  }
  void TearDown() override {
    host_->Shutdown();
    host_.reset();
    unsetenv("XT_REGISTRY");
  }

  // "kind detail" of the journal entries the call adds, of the given kinds.
  template <typename Call>
  std::vector<std::string> Lines(const std::vector<std::string>& kinds, Call call) {
    const std::size_t mark = host_->GetJournal().Entries().size();
    call();
    std::vector<std::string> lines;
    const auto& entries = host_->GetJournal().Entries();
    for (std::size_t i = mark; i < entries.size(); ++i) {
      for (const std::string& kind : kinds) {
        if (entries[i].kind == kind) lines.push_back(entries[i].kind + " " + entries[i].detail);
      }
    }
    return lines;
  }

  testing_support::Sandbox box_;
  std::unique_ptr<xthost::Host> host_;
};

template <int N>
std::string NameOf() {
  const auto button = GetMenuButton<N>();
  return button ? button->Name().Text() : "(none)";
}

TEST_F(SmallActions, MenuButtonsAreReachedThroughTheirAccessorUntilShutDown) {
  EXPECT_EQ(NameOf<4>(), " About Durno");
  EXPECT_EQ(NameOf<6>(), " Export PDF coordinates");
  EXPECT_EQ(NameOf<7>(), " Export XTags");
  EXPECT_EQ(NameOf<8>(), " Export multiple documents");
  EXPECT_EQ(NameOf<10>(), " Export to Morvane");
  EXPECT_EQ(NameOf<15>(), " Import Morvane file");
  EXPECT_EQ(NameOf<16>(), " Import multiple Morvane files");
  host_->Shutdown();
  EXPECT_EQ(NameOf<4>() + NameOf<6>() + NameOf<16>(), "(none)(none)(none)");
}

TEST_F(SmallActions, TheProgressDisplayShowsItsResourceAsAnAlert) {
  const auto progress = Swing::ActionAdapter<V, 36>::Instance();
  ASSERT_TRUE(progress);
  EXPECT_EQ(Lines({"alert"}, [&] { progress->ActionPerformed(nullptr); }),
            std::vector<std::string>{"alert 22300 \"Durno Progress:\" \"\" \"\" \"\" -> 1"});
}

TEST_F(SmallActions, TheSelectedTextOperationNeedsASelection) {
  const auto operation = Swing::ActionAdapter<V, 34>::Instance();
  ASSERT_TRUE(operation);
  const std::vector<std::string> kinds = {"beep", "set-selection", "text-changed", "story-switch", "update-text"};
  // No document: a beep.
  EXPECT_EQ(Lines(kinds, [&] { operation->ActionPerformed(nullptr); }), std::vector<std::string>{"beep 0"});

  std::string error;
  auto project = xthost::model::LoadProjectFile(std::filesystem::path(DURNO_SAMPLES_DIR) / "cyrillic.qxp", error);
  ASSERT_TRUE(project) << error;
  xthost::model::OpenProject& open = host_->State().documents.Add(std::move(*project));
  open.CurrentView().currentBox = 1;
  // An insertion point selects nothing.
  open.selections[1] = {3, 3};
  EXPECT_EQ(Lines(kinds, [&] { operation->ActionPerformed(nullptr); }), std::vector<std::string>{"beep 0"});

  open.selections[1] = {2, 7};
  // The story's live layout is off while the range is selected again.
  EXPECT_EQ(Lines(kinds, [&] { operation->ActionPerformed(nullptr); }),
            (std::vector<std::string>{"story-switch 1 0=0", "set-selection 1 2 7 0 result=0", "update-text 0 0 0",
                                      "story-switch 1 0=1", "text-changed 1"}));
  EXPECT_EQ(open.selections[1], (xthost::model::Selection{2, 7}));
}

}  // namespace
