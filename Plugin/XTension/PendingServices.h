// Services of the export and import engine and of the batch and server code
// that this build does not offer yet. Each says that it is not available and
// answers its failure value; the idle loop, the menus and the registration
// call them exactly as they will call the real ones.
#pragma once

#include <cstdint>

#include "XTension/HostApi.h"
#include "xtapi/filespec.h"

// For commands: an unattended run (multi-document, batch or server) writes
// "<service> is not available in this build" to the report log, an
// interactive one shows it in a message box; both also go to WriteLog.
void ReportNotAvailable(const char* service);
// For callbacks the host sends on its own: WriteLog only.
void LogNotAvailable(const char* service);

// The source folder of folder exports, which the menu sets before the
// source-folder dialog opens.
xtapi::XTFileSpec& ExportSourceFolder();
