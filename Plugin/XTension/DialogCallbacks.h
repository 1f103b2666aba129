// Dialog callbacks of the custom codes #0 to #6 and #11 to #14.
#pragma once

#include "XTension/HostApi.h"

XTStatus ProgressDialogCallBack(void* record);        // #0, dialog 22300
XTStatus ExportDoneDialogCallBack(void* record);      // #1, dialog 101
XTStatus ExportFailedDialogCallBack(void* record);    // #2, dialog 112
XTStatus ImportDoneDialogCallBack(void* record);      // #3, dialog 103
XTStatus ImportFailedDialogCallBack(void* record);    // #4, dialog 104
XTStatus SavePromptDialogCallBack(void* record);      // #5, dialog 105
XTStatus SourceFolderDialogCallBack(void* record);    // #6, dialog 108
XTStatus KvrOverwriteDialogCallBack(void* record);    // #11, dialog 111
XTStatus PdfOverwriteDialogCallBack(void* record);    // #12, dialog 116
XTStatus QxpOverwriteDialogCallBack(void* record);    // #13, dialog 117
XTStatus OpeningDialogCallBack(void* record);         // #14, dialog 106
