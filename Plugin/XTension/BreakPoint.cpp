/*
 * Each call writes one numbered marker line and flushes it at once; numbering starts at 0 and
 * rises by one per call.
 */
#include "XTension/BreakPoint.h"

#include "ReportLog.h"

namespace {
std::uint32_t breakPointCounter = 0;
}  // namespace

std::uint32_t BreakPoint_DN(const char* message) {
  std::ostream& log = ReportLog();
  log << "######## BreakPoint_DN:" << breakPointCounter;
  if (message) log << ' ' << message;
  log << '\n';
  log.flush();
  return breakPointCounter++;
}
