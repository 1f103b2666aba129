// The program-wide log call: a title, a text and a level (0 least important,
// 8 most). Every call is echoed to the standard error stream; it reaches the
// server log, when one is open, from the level "serverLogMinPriority" up.
#pragma once

#include <string>

class ct_LogFile;

void WriteLog(const std::string& title, const std::string& text, int level);

// The process's server log, null while there is none. The plug-in object
// opens and closes it and owns it; WriteLog only writes through it.
ct_LogFile* ServerLog();
void SetServerLog(ct_LogFile* log);
