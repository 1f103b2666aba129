// The folder-conversion dialogs: the target folders of a folder export (KVR
// containers, PDF files or both) and the source and target folders of a
// folder import. Each shows the folders its path options hold, lets the user
// choose others with "Select folder", asks before results already in a
// target folder are overwritten, and on OK runs the folder conversion.
#pragma once

#include <cstdint>

#include "XTension/HostApi.h"
#include "xtapi/filespec.h"

// Dialog callbacks of the custom codes #7 to #10; each answers 0.
XTStatus KvrTargetDialogProc(void* record);      // #7, dialog 107
XTStatus PdfTargetDialogProc(void* record);      // #8, dialog 113
XTStatus KvrPdfTargetDialogProc(void* record);   // #9, dialog 114
XTStatus ImportFoldersDialogProc(void* record);  // #10, dialog 115

// Which results an overwrite question is about; the value is also the file
// type the folder is searched for.
enum OverwriteSelector : std::int32_t {
  kOverwriteHostDocuments = 0,
  kOverwriteContainers = 2,
  kOverwritePdfFiles = 3,
};

// Decides the overwrite permission of the selector's results for the run
// into `folder`: set when the folder holds none of them; otherwise the
// prompt of custom code `promptCode` asks (overwrite: set; keep: cleared).
// False when the run must not go on (the prompt was cancelled, could not be
// shown, or the selector names no results).
bool ConfirmTargetOverwrite(std::int32_t selector, const xtapi::XTFileSpec& folder, bool recursive, int promptCode);
