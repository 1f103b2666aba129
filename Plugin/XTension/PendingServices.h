// Services of the export and import engine and of the batch and server code
// that this build does not offer yet. Each logs that it is not available and
// answers its failure value.
#pragma once

#include <cstdint>

#include "XTension/HostApi.h"

void LogNotAvailable(const char* service);

XTStatus PdfOutputCallBack(void* record);
XTStatus MapSourceToDestBox(void* record);
XTStatus RegisterAutoTextBox(void* record);
bool DoStartServer(unsigned port);

XTStatus KvrTargetDialogProc(void* record);
XTStatus PdfTargetDialogProc(void* record);
XTStatus KvrPdfTargetDialogProc(void* record);
XTStatus ImportFoldersDialogProc(void* record);
