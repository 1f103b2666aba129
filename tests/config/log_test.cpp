/*
 * Tests the server log path from three sides: ct_LogFile writes tab-separated lines stamped by the
 * platform clock, LogWriter filters lines by the options' serverLogMinPriority while echoing every
 * call to standard error, and WriteLog goes through the process-wide log set by SetServerLog. Each
 * fixture replaces the clock hook with a fixed time and creates C:\Logs inside the sandbox before
 * any log opens. Expected file text is then built with Line() and read back after the log object
 * leaves its scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CnvTools/NodeFS.h"
#include "LogFile.h"
#include "LogWriter.h"
#include "PluginOptions.h"
#include "WriteLog.h"
#include "platform/hooks.h"
#include "sandbox.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::Sandbox;

// Must match the fields the clock hook returns below, because Line() builds every expected stamp
// from this text.
constexpr const char* kStamp = "2026-02-03 09:05:07";

// A sandbox with a fixed clock and an empty folder C:\Logs for the server log.
class ServerLogTest : public testing::Test {
 protected:
  ServerLogTest() {
    // Every stamp the log writes comes from this hook, so the output can be compared as exact
    // text.
    xtplatform::GetHooks().clock = [] {
      xtplatform::LocalTime t;
      t.year = 2026;
      t.month = 2;
      t.day = 3;
      t.hour = 9;
      t.minute = 5;
      t.second = 7;
      return t;
    };
    // Logs are opened under this folder, so it has to exist before any ct_LogFile in a test is
    // created.
    std::filesystem::create_directories(box_.Native("C:\\Logs"));
  }

  // Options loaded from a file holding only serverLogMinPriority.
  std::unique_ptr<PluginOptions> OptionsWithPriority(const std::string& priority) {
    // Rewritten on each call, so each options object sees only the priority passed in.
    box_.WriteFile("C:\\durno.ini", "[Server]\nserverLogMinPriority=" + priority + "\n");
    auto options = std::make_unique<PluginOptions>(PluginOptions::Unloaded{});
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that returns a
    // value.
    EXPECT_TRUE(options->Load("C:\\durno.ini"));
    return options;
  }

  // Pads the title to 48 characters and never cuts it: "T" gets 47 spaces, and a 60-character
  // title gets none and stays whole.
  std::string Line(const std::string& title, const std::string& text) {
    return std::string(kStamp) + "\t" + title + std::string(title.size() < 48 ? 48 - title.size() : 0, ' ') + "\t" +
           text + "\n";
  }

  Sandbox box_;
  // Root of the folder chain: parent is nullptr, and the test folders name it as their parent.
  ct_Folder<std::string> drive_{"C:", nullptr, false};
};

TEST_F(ServerLogTest, LineFormat) {
  ct_Folder<std::string> folder("Logs", &drive_, false);
  {
    ct_LogFile log("DN8_srv.log", &folder);
    log.Write("T", "X");
    const std::string longTitle(60, 't');
    log.Write(longTitle, "whole title");
    // An empty title still takes 48 spaces of padding; the write after Close adds nothing to the
    // file.
    log.Write("", "");
    log.Close();
    log.Write("after", "close");
  }
  EXPECT_EQ(box_.ReadFile("C:\\Logs\\DN8_srv.log"),
            Line("T", "X") + Line(std::string(60, 't'), "whole title") + Line("", ""));
  EXPECT_EQ(Line("T", "X"), "2026-02-03 09:05:07\tT                                               \tX\n");
}

// A line is written only when level is within 0..8 and not below the priority, and the priority is
// clamped to -1..8: "12" acts as 8, so level 8 logs and 7 does not, while "-3" acts as -1 yet
// level -1 is still dropped.
TEST_F(ServerLogTest, LevelThreshold) {
  const struct {
    const char* priority;
    int level;
    bool logged;
  } cases[] = {
      {"7", 6, false},   {"7", 7, true}, {"7", 8, true},  {"7", 9, false}, {"7", -1, false}, {"-3", 0, true},
      {"-3", -1, false}, {"0", 0, true}, {"8", 7, false}, {"8", 8, true},  {"12", 8, true},  {"12", 7, false},
  };
  ct_Folder<std::string> folder("Logs", &drive_, false);
  for (const auto& c : cases) {
    const auto options = OptionsWithPriority(c.priority);
    std::string content;
    {
      // Each case reopens case.log, and the expected text is one line or nothing, so every open
      // starts the file anew.
      ct_LogFile log("case.log", &folder);
      LogWriter writer;
      CaptureStderr();
      writer.Write(*options, &log, "Title", "text", c.level);
      // Every call is echoed, whatever its level.
      EXPECT_EQ(GetCapturedStderr(), "Title:\ntext");
    }
    const std::string expected = c.logged ? Line("Title", "text") : "";
    EXPECT_EQ(box_.ReadFile("C:\\Logs\\case.log"), expected) << "priority " << c.priority << " level " << c.level;
  }
}

// The writer keeps the threshold from the first loaded options it sees: unloaded options give 7
// and drop level 6, "0" lets it through, and the later "8" options still write level 6.
TEST_F(ServerLogTest, ThresholdFollowsTheOptionsUntilTheyAreLoaded) {
  ct_Folder<std::string> folder("Logs", &drive_, false);
  {
    ct_LogFile log("x.log", &folder);
    LogWriter writer;
    CaptureStderr();
    const PluginOptions unloaded(PluginOptions::Unloaded{});
    writer.Write(unloaded, &log, "default", "7", 6);
    const auto zero = OptionsWithPriority("0");
    writer.Write(*zero, &log, "loaded", "0", 6);
    const auto eight = OptionsWithPriority("8");
    writer.Write(*eight, &log, "still", "0", 6);
    // A null log is accepted and writes no file line.
    writer.Write(*eight, nullptr, "no log", "", 8);
    // Only the file content matters here, so the captured echo is discarded.
    GetCapturedStderr();
  }
  EXPECT_EQ(box_.ReadFile("C:\\Logs\\x.log"), Line("loaded", "0") + Line("still", "0"));
}

TEST_F(ServerLogTest, WriteLogGoesThroughTheProcessServerLog) {
  ct_Folder<std::string> folder("Logs", &drive_, false);
  {
    ct_LogFile log("srv.log", &folder);
    CaptureStderr();
    // Before SetServerLog the call is only echoed.
    WriteLog("before", "no server log yet", 8);
    SetServerLog(&log);
    // The process-wide options are not loaded: the threshold is 7.
    WriteLog("low", "skipped", 6);
    WriteLog("high", "written", 7);
    SetServerLog(nullptr);
    WriteLog("after", "closed", 8);
    EXPECT_EQ(GetCapturedStderr(), "before:\nno server log yetlow:\nskippedhigh:\nwrittenafter:\nclosed");
  }
  // SetServerLog(nullptr) leaves no process-wide log behind.
  EXPECT_EQ(ServerLog(), nullptr);
  EXPECT_EQ(box_.ReadFile("C:\\Logs\\srv.log"), Line("high", "written"));
}

TEST_F(ServerLogTest, LogFileWithoutParentOpensNothing) {
  // With no parent folder the log has no path, so no file appears, not even at the sandbox root.
  ct_LogFile log("orphan.log", nullptr);
  log.Write("T", "X");
  EXPECT_FALSE(std::filesystem::exists(box_.Root() / "orphan.log"));
}

}  // namespace
