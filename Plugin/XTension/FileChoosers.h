// The host's file choosers for the commands that run interactively: the open
// dialog (the document or book to export, the container to import) and the
// save dialog (container, coordinates, TGX or the imported host document),
// both offering one file type. The chosen file becomes the current
// conversion's source (open) or target (save) and, as a host file
// specification, the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/files.h"
#include "xtapi/filespec.h"

// The file types the choosers offer, in this order.
enum FileDialogFilterEntry : int { kContainerFilter, kCoordinatesFilter, kTgxFilter, kHostDocumentFilter };
const xtapi::XTFileTypeFilter& FileDialogFilter(FileDialogFilterEntry entry);

// The filter of the first flag that is set, in the order tgx, coordinates,
// container; the host documents' one when none is.
xtapi::XTFileFilterSelector SetFileDialogFilter(bool container, bool coordinates, bool tgx);

// Open dialog: mode 1 chooses a host document to export, 0 a container to
// import. True only when one file was chosen and made the current
// conversion's source; `spec` is left unchanged otherwise.
bool ChooseOpenFile(xtapi::XTFileSpec& spec, int mode);
bool ChooseImportFile(xtapi::XTFileSpec& spec);
bool ChooseExportDocument(xtapi::XTFileSpec& spec);

// Save dialog for the file type of the first flag set (tgx, coordinates,
// container; none: a host document), named after the current conversion's
// source. True only when one file was chosen, made the current conversion's
// target and created or opened; `spec` is left unchanged otherwise.
bool ChooseSaveFile(xtapi::XTFileSpec& spec, bool container, bool coordinates, bool tgx);
bool ChooseKvrOutputFile(xtapi::XTFileSpec& spec);
bool ChooseCoordsOutputFile(xtapi::XTFileSpec& spec);
bool ChooseTgxOutputFile(xtapi::XTFileSpec& spec);
bool ChooseOutputDocument(xtapi::XTFileSpec& spec);

// The host's folder chooser titled `title` ("Select folder" for null),
// starting at `path`; 0 when the user confirmed a folder, whose path is then
// in `path`, else the host's status (`path` as it was).
xtapi::XTStatus ShowAlert(const char* title, std::string& path);
