#include "ReportLog.h"

#include <fstream>

namespace {
// Built when the library is loaded, like the other static objects.
std::ofstream reportLog("DurnoLogfile.txt", std::ios::out | std::ios::trunc);
}  // namespace

std::ostream& ReportLog() { return reportLog; }
