// Writes the allocation tracker's report to the log (level 6) under a title
// that names the place of the call.
#pragma once

#include <string>

void LogMemoryReport(const std::string& title);
