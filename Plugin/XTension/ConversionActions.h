// The entry points through which the batch and server code fire the four
// conversion actions; each does nothing when its action does not exist.
#pragma once

#include "XTension/HostApi.h"

void InvokeCoordinatesAction(XTVoidRec* record);
void InvokeTgxAction(XTVoidRec* record);
// Fires the export button, whose listeners export to the container.
void FireExportButton(XTVoidRec* record);
void InvokeImportAction(XTVoidRec* record);
// Runs the export action (9) on the current project.
void InvokeAction(XTVoidRec* record);
