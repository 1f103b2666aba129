#include "ReportLog.h"

#include <fstream>

std::ostream& ReportLog() {
  // Made when the library loads (see LoadTimeObjects), closed when it unloads.
  static std::ofstream reportLog("DurnoLogfile.txt", std::ios::out | std::ios::trunc);
  return reportLog;
}

namespace {

std::string& FailureCause() {
  static std::string cause;
  return cause;
}

}  // namespace

void ReportFailureCause(const std::string& cause) {
  FailureCause() = cause;
  ReportLog() << "Cause: " << cause << '\n';
  ReportLog().flush();
}

const std::string& LastFailureCause() { return FailureCause(); }

void ForgetFailureCause() { FailureCause().clear(); }
