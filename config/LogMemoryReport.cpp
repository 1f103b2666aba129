/*
 * Logs the tracker's report only while tracking is on; an empty report is logged as fully freed
 * memory.
 */
#include "LogMemoryReport.h"

#include "AllocationTracker.h"
#include "WriteLog.h"

namespace {
constexpr int kMemoryReportLevel = 6;
}  // namespace

void LogMemoryReport(const std::string& title) {
  const AllocationTracker& tracker = AllocationTracker::Instance();
  if (!tracker.IsEnabled()) return;
  const std::string report = tracker.Report();
  const std::string text = report.empty() ? "\nMemory completely deallocated.\n" : "\nMemory allocated:\n" + report;
  WriteLog(title, text, kMemoryReportLevel);
}
