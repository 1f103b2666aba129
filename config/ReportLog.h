// The report log "DurnoLogfile.txt": a plain text stream in the host
// process's current folder, truncated when the plug-in is loaded and closed
// when it is unloaded. Many parts of the plug-in write free-form lines to it.
#pragma once

#include <ostream>
#include <string>

std::ostream& ReportLog();

// Writes "Cause: " and the text as a line of its own and flushes: why the
// conversion in hand failed, for the lines that name the file not converted.
void ReportFailureCause(const std::string& cause);
// The cause last reported since ForgetFailureCause (empty when none): what
// the conversion server passes on to its own log of a failed task.
const std::string& LastFailureCause();
void ForgetFailureCause();
