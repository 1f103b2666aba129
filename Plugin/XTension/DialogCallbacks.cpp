// The dialogs come with their resources; until then each callback leaves
// every message unhandled.
#include "XTension/DialogCallbacks.h"

XTStatus ProgressDialogCallBack(void*) { return 0; }
XTStatus ExportDoneDialogCallBack(void*) { return 0; }
XTStatus ExportFailedDialogCallBack(void*) { return 0; }
XTStatus ImportDoneDialogCallBack(void*) { return 0; }
XTStatus ImportFailedDialogCallBack(void*) { return 0; }
XTStatus SavePromptDialogCallBack(void*) { return 0; }
XTStatus SourceFolderDialogCallBack(void*) { return 0; }
XTStatus KvrOverwriteDialogCallBack(void*) { return 0; }
XTStatus PdfOverwriteDialogCallBack(void*) { return 0; }
XTStatus QxpOverwriteDialogCallBack(void*) { return 0; }
XTStatus OpeningDialogCallBack(void*) { return 0; }
