// The batch-run marker across host processes: an outside controller creates
// the registry key with the host's command line, the first plug-in that asks
// claims it, later ones do not, and only the claimer deletes it at shut-down.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "host_fixture.h"
#include "platform/win_registry.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
namespace fs = std::filesystem;

constexpr char kMarkerKey[] = "SOFTWARE\\ORVA\\Durno 50 Batch Mode";

// Runs the host's command line in `folder`; answers its exit status.
int RunHost(const fs::path& folder, const std::string& arguments) {
  const std::string command = "cd '" + folder.string() + "' && '" + std::getenv("DURNO_BUILD_DIR") + "/bin/xthost' --journal - " +
                              arguments + " >journal.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The marker key's value "Durno": nothing when the key is missing, "" when
// it has no value.
std::optional<std::string> Marker() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_READ, &key) != 0) return std::nullopt;
  char value[64] = {};
  DWORD size = sizeof value - 1;
  const LONG status = RegQueryValueExA(key, "Durno", nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  return status == 0 ? std::string(value) : std::string();
}

// An application folder of its own beside the fixture's, for another host
// process; `order` is its batch order ("" for none).
fs::path OtherHost(const HostFixture& fixture, const std::string& name, const std::string& order) {
  const fs::path folder = fixture.sandbox().Root() / name;
  fs::create_directories(folder / "app" / "XTensions");
  fs::create_symlink(DURNO_PLUGIN_PATH, folder / "app" / "XTensions" / "Durno.xnt");
  if (!order.empty()) {
    const std::string batch = "C:\\" + name + "\\order.ini";
    fixture.sandbox().WriteFile(batch, order);
    std::ofstream(folder / "app" / "XTensions" / "durno.ini") << "[Path]\nBatchFilePath=" << batch << "\n";
  }
  return folder;
}

std::string ExportOrder(bool waitOnIdle) {
  return std::string("[General]\nMode=Export\nWaitOnIdle=") + (waitOnIdle ? "True" : "False") +
         "\n[Path]\nSource=C:\\in\nTarget=C:\\out\n[Status]\nActive=True\n";
}

TEST(BatchMarker, TheFirstHostClaimsItALaterOneDoesNotAndOnlyTheClaimerDeletesIt) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture first;  // its registry is the one every host below uses
  const fs::path controller = first.sandbox().Root();
  ASSERT_EQ(RunHost(controller, std::string("--create-key '") + kMarkerKey + "'"), 0)
      << ReadAll(controller / "journal.txt");
  EXPECT_EQ(Marker(), "");

  // A host that never asks (nothing unattended runs) neither claims nor deletes.
  const fs::path idle = OtherHost(first, "idle", "");
  ASSERT_EQ(RunHost(idle, "--app app --idle 2"), 0) << ReadAll(idle / "journal.txt");
  EXPECT_EQ(Marker(), "");

  // The first batch run asks, and claims.
  first.sandbox().WriteFile("C:\\batch\\order.ini", ExportOrder(true));
  first.WriteOptions("[Path]\nBatchFilePath=C:\\batch\\order.ini\n");
  ASSERT_TRUE(first.host().LoadPlugins()) << first.host().LastError();
  EXPECT_EQ(first.host().RunIdle(2), 2);
  EXPECT_EQ(Marker(), "Started");

  // A second batch run while the first holds it: it asks, leaves the order
  // to the holder without converting anything, ends, and leaves the marker
  // alone.
  const fs::path second = OtherHost(first, "second", ExportOrder(false));
  ASSERT_EQ(RunHost(second, "--app app --idle 5"), 0) << ReadAll(second / "journal.txt");
  const std::string secondLog = ReadAll(second / "DurnoLogfile.txt");
  EXPECT_EQ(Count(secondLog, "Batch order left to the instance that holds the batch-run marker\n"), 1u) << secondLog;
  EXPECT_EQ(Count(secondLog, "Conversion finished."), 0u);
  EXPECT_NE(first.sandbox().ReadFile("C:\\second\\order.ini").find("Mode=Export"), std::string::npos);
  EXPECT_EQ(Count(ReadAll(second / "journal.txt"), "quit-requested"), 1u);
  EXPECT_EQ(Marker(), "Started");

  first.host().Shutdown();
  EXPECT_EQ(Marker(), std::nullopt);
  HKEY maker = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA", 0, KEY_READ, &maker), 0);
  RegCloseKey(maker);
}

}  // namespace
