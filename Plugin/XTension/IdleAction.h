// The idle action: on the host's idle calls it starts the conversion server
// (server mode) or runs the pending batch order, waits for the next order or
// asks the host to quit.
#pragma once

#include "XTension/HostApi.h"

void RunBatchExportIdle(XTIdleRec* record);
void RunBatchImportIdle(XTIdleRec* record);
// Activates a pending batch order (Active True, saved); false when none.
bool StartBatch();
// Asks the host to quit (application table entry 15).
XTStatus AskHostToQuit();
