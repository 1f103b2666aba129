// The report log "DurnoLogfile.txt": a plain text stream in the host
// process's current folder, truncated when the plug-in is loaded and closed
// when it is unloaded. Many parts of the plug-in write free-form lines to it.
#pragma once

#include <ostream>

std::ostream& ReportLog();
