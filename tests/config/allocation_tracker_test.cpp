/*
 * Checks AllocationTracker, which counts live objects per type name and records each address with
 * its detail, and LogMemoryReport, which writes the shared tracker's report to stderr. Tests
 * rebuild the expected report from two fixed-width line helpers: count lines sorted by name, then
 * a blank line, then one line per object sorted by description. The last test uses the
 * process-wide instance and expects it to be empty when the test starts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "AllocationTracker.h"
#include "LogMemoryReport.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A name left in 64 columns, its count right in 16.
std::string CountLine(const std::string& name, int count) {
  const std::string digits = std::to_string(count);
  // For "t_Folder" (8 characters) and a count of 2, this adds 56 blanks after the name and 15
  // before the digit, giving 80 columns.
  return name + std::string(64 - name.size(), ' ') + std::string(16 - digits.size(), ' ') + digits + "\n";
}

// "0x" left in 10 columns, the hexadecimal address left in 68, the description.
std::string ObjectLine(const void* address, const std::string& description) {
  std::ostringstream hex;
  hex << std::hex << reinterpret_cast<std::uintptr_t>(address);
  const std::string digits = hex.str();
  // "0x" plus eight blanks fills the 10 columns, and the hex digits are padded to 68 before the
  // description.
  return "0x        " + digits + std::string(68 - digits.size(), ' ') + description + "\n";
}

TEST(AllocationTracker, CountsAndObjects) {
  AllocationTracker tracker;
  const int first = 0, second = 0;
  tracker.Add("t_Folder", &first, "CnvTools[612]:here()");
  tracker.Add("t_Folder", &second, "");
  // An entry with an empty name and a null address is not counted and does not show up in the
  // report.
  tracker.Add("", nullptr, "ignored");
  // The second object comes first because "t_Folder" sorts before "t_Folder:
  // CnvTools[612]:here()"; the detail follows the name after ": ".
  EXPECT_EQ(tracker.Report(), CountLine("t_Folder", 2) + "\n" + ObjectLine(&second, "t_Folder") +
                                  ObjectLine(&first, "t_Folder: CnvTools[612]:here()"));

  tracker.Remove("t_Folder", &second);
  EXPECT_EQ(tracker.Report(), CountLine("t_Folder", 1) + "\n" + ObjectLine(&first, "t_Folder: CnvTools[612]:here()"));

  // A count of 0 is no longer listed.
  tracker.Remove("t_Folder", &first);
  EXPECT_EQ(tracker.Report(), "");

  // A detail may be replaced by adding the same address again.
  tracker.Add("", &first, "again");
  // An empty name gives no count line and no blank separator, only the object line with ": again".
  EXPECT_EQ(tracker.Report(), ObjectLine(&first, ": again"));
}

TEST(AllocationTracker, ObjectsAreOrderedByDescription) {
  AllocationTracker tracker;
  const int objects[3] = {};
  tracker.Add("c", &objects[0], "");
  tracker.Add("a", &objects[1], "");
  tracker.Add("b", &objects[2], "");
  EXPECT_EQ(tracker.Report(), CountLine("a", 1) + CountLine("b", 1) + CountLine("c", 1) + "\n" +
                                  ObjectLine(&objects[1], "a") + ObjectLine(&objects[2], "b") +
                                  ObjectLine(&objects[0], "c"));
}

TEST(AllocationTracker, DisabledTrackerNeitherCountsNorReports) {
  AllocationTracker tracker;
  tracker.Add("x", &tracker, "");
  tracker.SetEnabled(false);
  EXPECT_EQ(tracker.Report(), "");
  // While the tracker is disabled this removal is not applied, so once it is enabled again the
  // count is still 1.
  tracker.Remove("x", &tracker);
  tracker.SetEnabled(true);
  EXPECT_EQ(tracker.Report(), CountLine("x", 1) + "\n" + ObjectLine(&tracker, "x"));
}

TEST(LogMemoryReport, WritesTheReportAtLevelSix) {
  AllocationTracker& tracker = AllocationTracker::Instance();
  ASSERT_EQ(tracker.Report(), "");
  CaptureStderr();
  LogMemoryReport("Durno[591]:InitDurno()");
  EXPECT_EQ(GetCapturedStderr(), "Durno[591]:InitDurno():\n\nMemory completely deallocated.\n");

  const int object = 0;
  tracker.Add("t_LogFile", &object, "Durno[506]:InitServerLog()");
  CaptureStderr();
  LogMemoryReport("T");
  // The report is read before the removal so that it matches what LogMemoryReport has just
  // printed.
  const std::string report = tracker.Report();
  tracker.Remove("t_LogFile", &object);
  EXPECT_EQ(GetCapturedStderr(), "T:\n\nMemory allocated:\n" + report);
}

}  // namespace
