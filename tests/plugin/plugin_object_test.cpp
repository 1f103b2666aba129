// The plug-in object, linked in and activated through the host replacement:
// each menu button performs its command and then the beep (buttons 8 and 16,
// which no menu item fires, included), and once the host has shut the
// plug-in down no action is reachable.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

#include "XTension/Activation.h"
#include "XTension/Durno.h"
#include "XTension/HostTables.h"
#include "XTension/Swing.h"
#include "core/Host.h"
#include "sandbox.h"

namespace {

using V = XTVoidRec*;

template <int N>
std::vector<std::string> Fire(const xthost::Host& host) {
  const std::size_t mark = host.GetJournal().Entries().size();
  Swing::FireButton<V, N>(nullptr);
  std::vector<std::string> lines;
  const auto& entries = host.GetJournal().Entries();
  for (std::size_t i = mark; i < entries.size(); ++i) lines.push_back(entries[i].kind + " " + entries[i].detail);
  return lines;
}

template <int N>
bool Exists() {
  return static_cast<bool>(Swing::AbstractButton<V, N>::Instance());
}

TEST(PluginObject, EachButtonPerformsItsCommandThenTheBeepAndNothingOutlivesTheObject) {
  testing_support::Sandbox box;
  setenv("XT_REGISTRY", (box.Root() / "registry").c_str(), 1);
  {
    xthost::Host host({box.Root() / "app", {}});
    ASSERT_TRUE(host.LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) << host.LastError();
    // The exports need a current document: without one they fail at once.
    for (const auto& lines : {Fire<5>(host), Fire<6>(host), Fire<7>(host)}) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "open-dialog code=0x1002"), lines.end());
      EXPECT_EQ(lines.back(), "beep 0");
    }
    const std::vector<std::string> chooseCancelled = {
        "open-file-dialog \"Choose Quark document to export:\" filter=\"Quark Files\" (QXP, flag 0) -> cancel",
        "beep 0"};
    EXPECT_EQ(Fire<8>(host), chooseCancelled);
    EXPECT_EQ(Fire<10>(host), chooseCancelled);
    // The import asks for its container; cancelled, it fails between two beeps.
    for (const auto& lines : {Fire<15>(host), Fire<16>(host)}) {
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.front(),
                "open-file-dialog \"Choose Morvane file to import:\" filter=\"Morvane Files\" (kvr, flag 1) -> cancel");
      EXPECT_NE(std::find(lines.begin(), lines.end(), "open-dialog code=0x1004"), lines.end());
      EXPECT_EQ(lines.back(), "beep 0");
    }
    EXPECT_TRUE(Durno::Instance());

    host.Shutdown();
    EXPECT_FALSE(Exists<5>() || Exists<6>() || Exists<7>() || Exists<8>() || Exists<10>() || Exists<15>() ||
                 Exists<16>());
    EXPECT_FALSE(getBeepAction());
    EXPECT_FALSE((Swing::ActionAdapter<V, 9>::Instance()));
    EXPECT_FALSE((Swing::ActionAdapter<XTIdleRec*, 19>::Instance()));
    EXPECT_FALSE(Durno::Instance());
    EXPECT_TRUE(Fire<5>(host).empty());
  }
  unsetenv("XT_REGISTRY");
}

}  // namespace
