// The idle loop of the plug-in in the host replacement: server mode (with
// its server log folder) and batch runs end to end, read from the host's
// journal, the report log, the server log and the files on disk. The server
// road is driven to every outcome through the plug-in built around a
// scripted server (DurnoServerDouble.xnt); the real server has its own tests
// (server_session_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "host_fixture.h"
#include "platform/hooks.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::ScopedEnv;
namespace fs = std::filesystem;

void Load(HostFixture& fixture, const std::string& options) {
  fixture.WriteOptions(options);
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
}

// The "ORVA_" + 14 digits + "_LOG" folders in `parent`.
std::vector<fs::path> LogFolders(const fs::path& parent) {
  static const std::regex kName("ORVA_[0-9]{14}_LOG");
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    if (entry.is_directory() && std::regex_match(entry.path().filename().string(), kName)) {
      folders.push_back(entry.path());
    }
  }
  return folders;
}

TEST(ServerMode, TheTemporaryLogFolderHoldsTheServerLogUntilShutDown) {
  const ScopedEnv answers("DURNO_SERVER_ANSWERS", "f");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keepServerLog" : "no keepServerLog");
    HostFixture fixture({}, DURNO_SERVER_DOUBLE_PATH);
    const fs::path temp = fixture.sandbox().Root() / "tmp";
    fs::create_directories(temp);
    const ScopedEnv tmpdir("TMPDIR", temp.string());
    Load(fixture, std::string("[Server]\nserverMode=True\nactivateServerLog=True\nkeepServerLog=") +
                      (keep ? "True" : "False") + "\n");
    const auto folders = LogFolders(temp);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path log = folders.front() / "DN8_srv.log";
    ASSERT_TRUE(fs::exists(log));

    // A server that could not run stays down: later idle calls leave it.
    EXPECT_EQ(fixture.host().RunIdle(2), 2);
    const std::string lines = ReadAll(log);
    EXPECT_EQ(Count(lines, "\tServer DOWN\n"), 1u) << lines;
    EXPECT_EQ(Count(fixture.ReportLog(), "DoStartServer double: port 0 address 0\n"), 1u);

    fixture.host().Shutdown();
    EXPECT_EQ(fs::exists(folders.front()), keep);
    const std::string report = fixture.ReportLog();
    EXPECT_EQ(Count(report, "\nExtended mode:\tOFF\n"), 1u) << report;
    EXPECT_EQ(Count(report, "\nServer mode:\tON\n"), 1u) << report;
  }
}

// The server gets the port and address the ini file names; a setting that
// is no port or address keeps the server down and says why, instead of
// listening on the default port.
TEST(ServerMode, TheServerGetsItsListenPointOrStaysDownSayingWhy) {
  const ScopedEnv answers("DURNO_SERVER_ANSWERS", "t");
  const struct {
    const char* options;
    const char* started;  // the double's line, or nullptr
    const char* refusal;  // the start failure reported to the host
  } cases[] = {
      {"listenPort=8080\n", "port 8080 address 0", nullptr},
      {"listenPort= 0 \nlistenAddress=127.0.0.1\n", "port 0 address 16777343", nullptr},
      {"listenPort=8080\nlistenAddress=*\n", "port 8080 address 0", nullptr},
      {"listenPort=abc\n", nullptr, "listenPort 'abc' in durno.ini is not a port"},
      {"listenPort=-5\n", nullptr, "listenPort '-5' in durno.ini is not a port"},
      {"listenPort=70000\n", nullptr, "listenPort '70000' in durno.ini is not a port"},
      {"listenAddress=server.example\n", nullptr, "listenAddress 'server.example' in durno.ini is not an IPv4"},
      {"listenAddress=10.0.0.256\n", nullptr, "listenAddress '10.0.0.256' in durno.ini is not an IPv4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    HostFixture fixture({}, DURNO_SERVER_DOUBLE_PATH);
    xtplatform::GetHooks().serverReport = {};
    Load(fixture, std::string("[Server]\nserverMode=True\n") + c.options);
    EXPECT_EQ(fixture.host().RunIdle(5), c.started ? 1 : 5);
    fixture.host().Shutdown();
    EXPECT_EQ(Count(fixture.ReportLog(), "DoStartServer double: "), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(Count(fixture.ReportLog(), std::string("DoStartServer double: ") + c.started + "\n"), 1u)
          << fixture.ReportLog();
    } else {
      EXPECT_EQ(xtplatform::GetHooks().serverReport.startFailure.rfind(c.refusal, 0), 0u)
          << xtplatform::GetHooks().serverReport.startFailure;
    }
  }
  xtplatform::GetHooks().serverReport = {};
}

TEST(ServerMode, TheServerIsEnteredOncePerRunAndOnlyAHaltEndsTheHost) {
  const struct {
    const char* answer;  // of the scripted server: halted, not halted, threw
    int idleCalls;
    bool quit;
  } cases[] = {{"t", 1, true}, {"f", 10, false}, {"x", 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const ScopedEnv answers("DURNO_SERVER_ANSWERS", c.answer);
    HostFixture fixture({}, DURNO_SERVER_DOUBLE_PATH);
    fs::create_directories(fixture.sandbox().Native("C:\\logs"));
    Load(fixture,
         "[Server]\nserverMode=True\nactivateServerLog=True\nserverLogMinPriority=0\nlistenPort=8226\n"
         "[Path]\nLogPath=C:\\logs\n");
    EXPECT_EQ(fixture.host().RunIdle(10), c.idleCalls);
    xtapi::XTIdleRec idle{xtapi::kIdleCode, 0};
    fixture.host().SendCallback(&idle);  // later calls never enter the server again
    EXPECT_EQ(fixture.Lines({"quit-requested"}).size(), c.quit ? 1u : 0u);
    EXPECT_EQ(Count(fixture.ReportLog(), "DoStartServer double: port 8226 address 0\n"), 1u);

    const auto folders = LogFolders(fixture.sandbox().Native("C:\\logs"));
    ASSERT_EQ(folders.size(), 1u);
    const std::string lines = ReadAll(folders.front() / "DN8_srv.log");
    EXPECT_EQ(Count(lines, "\tServer DOWN\n"), 1u) << lines;
    EXPECT_EQ(Count(lines, "\tDoStartServer[BEFORE]\n"), 1u);
    EXPECT_EQ(Count(lines, "\tQuark shutdown started ...\n"), c.quit ? 1u : 0u);
    EXPECT_EQ(Count(lines, "\tQuark shutdown complete.\n"), c.quit ? 1u : 0u);
    EXPECT_NE(lines.find("Durno[173]:Swing::ActionAdapter<struct XTIdleRec *,19>::ActionPerformed()"),
              std::string::npos);
    fixture.host().Shutdown();
    EXPECT_FALSE(fs::exists(folders.front()));
  }
}

std::string Order(const std::string& mode, bool waitOnIdle, bool active) {
  return "[General]\nMode=" + mode + "\nWaitOnIdle=" + (waitOnIdle ? "True" : "False") +
         "\n[Path]\nSource=C:\\in\nTarget=C:\\out\n[Status]\nActive=" + (active ? "True" : "False") + "\n";
}

// The end of a folder conversion of a batch run (its source folder is
// missing here, so it converts nothing).
constexpr char kFinished[] = "SUPPRESSED MESSAGE BOX:\tConversion finished.";

constexpr char kBatchOptions[] = "[Path]\nBatchFilePath=C:\\batch\\order.ini\n";

void SetClock(int hour) {
  xtplatform::GetHooks().clock = [hour] { return xtplatform::LocalTime{2026, 2, 3, hour, 5, 7, 0, 2}; };
}

TEST(BatchMode, AnActiveExportOrderRunsOnceIsArchivedAndEndsTheHost) {
  HostFixture fixture;
  SetClock(9);
  fixture.sandbox().WriteFile("C:\\batch\\order.ini", Order("Export", false, true));
  Load(fixture, kBatchOptions);
  EXPECT_EQ(fixture.host().RunIdle(10), 2);  // the run, then the quit
  EXPECT_EQ(fixture.Lines({"quit-requested"}).size(), 1u);
  EXPECT_EQ(Count(fixture.ReportLog(), kFinished), 1u);
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini")));
  const std::string archive = fixture.sandbox().ReadFile("C:\\batch\\order.ini_20260203090507");
  EXPECT_NE(archive.find("Active=False"), std::string::npos) << archive;
  EXPECT_NE(archive.find("Mode=Export"), std::string::npos) << archive;
  fixture.host().Shutdown();
}

TEST(BatchMode, WaitingOnIdleTheNextOrderDroppedInIsLoadedAndRun) {
  HostFixture fixture;
  SetClock(9);
  fixture.sandbox().WriteFile("C:\\batch\\order.ini", Order("Export", true, true));
  Load(fixture, kBatchOptions);
  EXPECT_EQ(fixture.host().RunIdle(3), 3);  // the run, then waiting
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini_20260203090507")));
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini")));

  // An order that is not active yet: the plug-in activates it, runs it at the
  // next call, and as it does not wait any more, ends the host.
  SetClock(10);
  fixture.sandbox().WriteFile("C:\\batch\\order.ini", Order("Import", false, false));
  EXPECT_EQ(fixture.host().RunIdle(10), 3);
  EXPECT_EQ(fixture.Lines({"quit-requested"}).size(), 1u);
  const std::string log = fixture.ReportLog();
  EXPECT_EQ(Count(log, kFinished), 2u);  // the export's, then the import's
  const std::string archive = fixture.sandbox().ReadFile("C:\\batch\\order.ini_20260203100507");
  EXPECT_NE(archive.find("Mode=Import"), std::string::npos) << archive;
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini")));
  fixture.host().Shutdown();
}

TEST(BatchMode, WithoutARunnableOrderTheIdleActionNeverActs) {
  const struct {
    const char* name;
    std::string order;  // "" for no settings folder at all
  } cases[] = {{"mode Done", Order("Done", false, true)}, {"mode None", Order("None", false, true)}, {"no folder", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixture fixture;
    if (!c.order.empty()) fixture.sandbox().WriteFile("C:\\batch\\order.ini", c.order);
    Load(fixture, kBatchOptions);
    EXPECT_EQ(fixture.host().RunIdle(3), 3);
    EXPECT_TRUE(fixture.Lines({"quit-requested"}).empty());
    EXPECT_EQ(Count(fixture.ReportLog(), kFinished), 0u);
    if (!c.order.empty()) {
      EXPECT_EQ(fixture.sandbox().ReadFile("C:\\batch\\order.ini"), c.order);
    }
    fixture.host().Shutdown();
  }
}

// A host that read an order at its start but does not hold the batch-run
// marker: by its first idle call the holder may have run the order and
// removed it, or finished it. The order as it stands on disk then decides,
// never the copy read at the start.
TEST(BatchMode, AnOrderRunOrRemovedSinceTheStartIsNotRunAgain) {
  const struct {
    const char* name;
    std::string orderNow;  // "" when the order is gone
  } cases[] = {{"order removed", ""}, {"order finished", Order("Done", false, false)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixture fixture;
    SetClock(9);
    fixture.sandbox().WriteFile("C:\\batch\\order.ini", Order("Export", false, true));
    Load(fixture, kBatchOptions);
    fs::remove(fixture.sandbox().Native("C:\\batch\\order.ini"));
    if (!c.orderNow.empty()) fixture.sandbox().WriteFile("C:\\batch\\order.ini", c.orderNow);
    // Nothing runs; like a host that found no runnable order, it waits.
    EXPECT_EQ(fixture.host().RunIdle(3), 3);
    EXPECT_TRUE(fixture.Lines({"quit-requested"}).empty());
    EXPECT_EQ(Count(fixture.ReportLog(), kFinished), 0u);
    EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini_20260203090507")));
    if (!c.orderNow.empty()) {
      EXPECT_EQ(fixture.sandbox().ReadFile("C:\\batch\\order.ini"), c.orderNow);
    }
    fixture.host().Shutdown();
  }
}

}  // namespace
