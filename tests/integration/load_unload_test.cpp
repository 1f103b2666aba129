// The plug-in's process-wide objects at load and unload: the report log is
// created (empty) when the library loads, changed options are written when
// it unloads, and the menu goes back to the host then, when there is one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "host_fixture.h"
#include "model/HostState.h"
#include "sandbox.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace {

using integration::HostFixture;
using integration::ReadAll;
using Lines = std::vector<std::string>;

TEST(LoadAndUnload, LoadingCreatesAnEmptyReportLogEvenWithoutActivation) {
  const testing_support::Sandbox box;  // the current folder
  std::ofstream("DurnoLogfile.txt") << "left from an earlier run\n";
  void* const library = dlopen(DURNO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_TRUE(std::filesystem::exists(box.Root() / "DurnoLogfile.txt"));
  EXPECT_EQ(ReadAll(box.Root() / "DurnoLogfile.txt"), "");
  // Never activated: nothing to give back, nothing written.
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(ReadAll(box.Root() / "DurnoLogfile.txt"), "");
}

TEST(LoadAndUnload, AnOptionChangedDuringTheRunIsWrittenAtUnload) {
  HostFixture fixture({}, DURNO_OPTION_PROBE_PATH);
  const std::string original = "[Path]\nSourceBookPath=C:\\books\n";
  fixture.WriteOptions(original);
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  // The loaded plug-in's own entry (dlopen of a loaded library answers it).
  void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  const auto setPath = reinterpret_cast<bool (*)(int, const char*)>(dlsym(library, "DurnoProbeSetPath"));
  dlclose(library);
  ASSERT_NE(setPath, nullptr);
  constexpr int kTargetKVRPath = 28;
  ASSERT_TRUE(setPath(kTargetKVRPath, "C:\\kvr"));
  EXPECT_EQ(fixture.Options(), original);  // not saved yet
  fixture.host().Shutdown();
  const std::string options = fixture.Options();
  EXPECT_NE(options.find("SourceBookPath=C:\\books\n"), std::string::npos) << options;
  EXPECT_NE(options.find("TargetKVRPath=C:\\kvr\n"), std::string::npos) << options;
}

// What the host was asked after its shut-down callback began.
Lines AfterShutdown(const HostFixture& fixture) {
  const Lines lines = fixture.Lines();
  const auto shutdown = std::find(lines.begin(), lines.end(), "callback code=0x4 handlers=1 result=0x0");
  return shutdown == lines.end() ? Lines{"no shut-down"} : Lines(shutdown + 1, lines.end());
}

TEST(LoadAndUnload, TheMenuGoesBackToTheHostAtUnloadWhenThereIsOne) {
  {
    HostFixture fixture;
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    xthost::SendMenuAdd(fixture.host());
    fixture.host().Shutdown();
    EXPECT_EQ(AfterShutdown(fixture), (Lines{"close-resources handle=1", "dispose-menu menu=1", "unload Durno.xnt"}));
    EXPECT_TRUE(fixture.host().State().menus.empty());
  }
  {
    // No menu was made: unloading asks the host nothing.
    HostFixture fixture;
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    fixture.host().Shutdown();
    EXPECT_EQ(AfterShutdown(fixture), (Lines{"close-resources handle=1", "unload Durno.xnt"}));
  }
  {
    // A host that refused the menu: nothing to give back either.
    HostFixture fixture;
    fixture.host().GetFaults().failingOperations.insert("new-menu");
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    xthost::SendMenuAdd(fixture.host());
    fixture.host().Shutdown();
    EXPECT_EQ(AfterShutdown(fixture), (Lines{"close-resources handle=1", "unload Durno.xnt"}));
  }
}

TEST(LoadAndUnload, APluginThatFailedItsBindingUnloadsWithoutCallingTheHost) {
  // The menu table was never bound: the unload cannot call it.
  xthost::Faults faults;
  faults.refusedTableRequests.insert({xtapi::FourCC("XMVG"), 1});
  HostFixture fixture(faults);
  EXPECT_FALSE(fixture.host().LoadPlugins());
  const std::size_t mark = fixture.JournalSize();
  fixture.host().Shutdown();
  EXPECT_EQ(fixture.Lines({}, mark), (Lines{"callback code=0x4 handlers=0 result=0x0", "unload Durno.xnt"}));
}

}  // namespace
