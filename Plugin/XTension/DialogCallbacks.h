// Dialog callbacks of the custom codes #0 to #6 and #11 to #14: each names
// its dialog's resource (XTension/DialogResources) and reacts to the host's
// dialog messages; every one answers 0. The source-folder dialog opens the
// target-folder dialogs it was ticked for, the overwrite prompts keep the
// cancel flag that the folder conversion reads, and "Opening..." dismisses
// the host's alerts while a document opens.
#pragma once

#include <cstdint>

#include "XTension/DebugReport.h"
#include "XTension/HostApi.h"
#include "xtapi/dialogs.h"

// Runs a dialog callback's body on its record; nothing may leave a callback,
// and every one answers 0.
template <typename Body>
XTStatus DispatchDialogMessage(void* record, Body body) {
  try {
    if (record) body(*static_cast<xtapi::XTDialogRec*>(record));
  } catch (...) {
    ReportCaughtException();
  }
  return 0;
}
// Names the dialog's resource when the host asks; true when that was the
// message.
bool NameDialogResource(xtapi::XTDialogRec& record, std::int32_t resource);
// Ends the current dialog with a result (xtapi::kDialogResultConfirm...).
void EndCurrentDialog(std::int32_t result);

XTStatus ProgressDialogCallBack(void* record);      // #0, dialog 22300
XTStatus ExportDoneDialogCallBack(void* record);    // #1, dialog 101
XTStatus ExportFailedDialogCallBack(void* record);  // #2, dialog 112
XTStatus ImportDoneDialogCallBack(void* record);    // #3, dialog 103
XTStatus ImportFailedDialogCallBack(void* record);  // #4, dialog 104
XTStatus SavePromptDialogCallBack(void* record);    // #5, dialog 105
XTStatus SourceFolderDialogCallBack(void* record);  // #6, dialog 108
XTStatus KvrOverwriteDialogCallBack(void* record);  // #11, dialog 111
XTStatus PdfOverwriteDialogCallBack(void* record);  // #12, dialog 116
XTStatus QxpOverwriteDialogCallBack(void* record);  // #13, dialog 117
XTStatus OpeningDialogCallBack(void* record);       // #14, dialog 106

// Set by Cancel in an overwrite prompt, cleared by No; the folder
// conversion reads and clears it.
bool& OverwritePromptCancelled();

// The two check boxes of the source-folder dialog as it was confirmed.
struct SourceFolderChoice {
  std::int16_t kvr = 0;  // "Generate KVR files"
  std::int16_t pdf = 0;  // "Generate PDF files"
};
SourceFolderChoice& SourceFolderChoices();
