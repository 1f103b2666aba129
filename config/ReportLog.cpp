#include "ReportLog.h"

#include <fstream>

std::ostream& ReportLog() {
  // Made when the library loads (see LoadTimeObjects), closed when it unloads.
  static std::ofstream reportLog("DurnoLogfile.txt", std::ios::out | std::ios::trunc);
  return reportLog;
}

void ReportFailureCause(const std::string& cause) {
  ReportLog() << "Cause: " << cause << '\n';
  ReportLog().flush();
}
