// The plug-in's dialog resources: ids, titles, items and texts of the
// dialogs its dialog callbacks name. The host reads them through the
// module's resources (XTension/ModuleResources).
#pragma once

#include <cstdint>
#include <iterator>

#include "xtapi/resources.h"

namespace dialog_resources {

using xtapi::kItemButton;
using xtapi::kItemCheckBox;
using xtapi::kItemControl;
using xtapi::kItemEditText;
using xtapi::kItemStaticText;
using xtapi::kUnnamedItem;
using xtapi::XTDialogItem;
using xtapi::XTDialogTemplate;

// Resource ids.
inline constexpr std::int32_t kProgress = 22300;
// The alert that asks whether an open, changed project is saved and
// exported all the same; its texts are the alert's parameters.
inline constexpr std::int32_t kSaveAndExportAlert = 22200;
// Each dialog callback names one of these ids as its dialog's resource.
inline constexpr std::int32_t kExportDone = 101;
inline constexpr std::int32_t kExportFailed = 112;
inline constexpr std::int32_t kImportDone = 103;
inline constexpr std::int32_t kImportFailed = 104;
inline constexpr std::int32_t kSavePrompt = 105;
inline constexpr std::int32_t kOpening = 106;
inline constexpr std::int32_t kKvrTarget = 107;
inline constexpr std::int32_t kSourceFolder = 108;
inline constexpr std::int32_t kPdfTarget = 113;
inline constexpr std::int32_t kKvrPdfTarget = 114;
inline constexpr std::int32_t kImportFolders = 115;
inline constexpr std::int32_t kKvrOverwrite = 111;
inline constexpr std::int32_t kPdfOverwrite = 116;
inline constexpr std::int32_t kQxpOverwrite = 117;

// Items of the progress dialog.
inline constexpr std::int32_t kProgressBar = 1;
// The static text item that the progress callback clears on setup. In its template it holds the
// placeholder ^0, the same form the save-and-export alert uses for its parameters.
inline constexpr std::int32_t kProgressText = 2;
// Items of the source-folder dialog.
inline constexpr std::int32_t kGenerateKvr = 1001;
inline constexpr std::int32_t kGeneratePdf = 1002;
// OK and Cancel here share 1004 and 1005 with kTargetOk and kTargetCancel. Item ids only need to
// be unique within one dialog.
inline constexpr std::int32_t kSourceFolderOk = 1004;
inline constexpr std::int32_t kSourceFolderCancel = 1005;

// A folder field of the folder dialogs: the edit item that shows the folder
// and the button that chooses another.
struct FolderFieldItems {
  std::int32_t edit;
  std::int32_t select;
};
// Pairs are {edit, select}. In the KVR target dialog the edit item is 1009 and its Select folder
// button is 1008. The larger number is not always the edit item, so use the field names rather
// than the numbers.
inline constexpr FolderFieldItems kKvrTargetField{1009, 1008};
inline constexpr FolderFieldItems kPdfTargetField{1006, 1007};
inline constexpr FolderFieldItems kKvrPdfKvrField{1010, 1012};
inline constexpr FolderFieldItems kKvrPdfPdfField{1011, 1013};
inline constexpr FolderFieldItems kImportSourceField{1003, 1002};
// The import target field reuses 1004 and 1005, the ids the export dialogs give OK and Cancel; the
// import dialog uses 1023 and 1022 for those instead.
inline constexpr FolderFieldItems kImportTargetField{1005, 1004};
// OK and Cancel of the export folder dialogs, and of the import one.
inline constexpr std::int32_t kTargetOk = 1004;
inline constexpr std::int32_t kTargetCancel = 1005;
inline constexpr std::int32_t kImportOk = 1023;
inline constexpr std::int32_t kImportCancel = 1022;

// The three buttons of an overwrite prompt.
struct OverwriteItems {
  std::int32_t yes;
  std::int32_t cancel;
  std::int32_t no;
};
// Values are in field order yes, cancel, no. So the KVR prompt's No button is 1005, while its Yes
// and Cancel are 1020 and 1021.
inline constexpr OverwriteItems kKvrOverwriteItems{1020, 1021, 1005};
inline constexpr OverwriteItems kPdfOverwriteItems{1014, 1016, 1015};
inline constexpr OverwriteItems kQxpOverwriteItems{1017, 1019, 1018};

// Each item gives an id, a kind, a text and a control class. The bar is a control of the host's
// progress class with no text, and the text item starts as the placeholder ^0.
inline constexpr XTDialogItem kProgressItems[] = {
    {kProgressBar, kItemControl, nullptr, xtapi::kProgressControlClass},
    {kProgressText, kItemStaticText, u"^0", nullptr},
};

// The result dialogs share their one button.
inline constexpr std::int32_t kOkButton = 1;
// Static texts use kUnnamedItem because no callback addresses them by id.
inline constexpr XTDialogItem kExportDoneItems[] = {{kUnnamedItem, kItemStaticText, u"Export done", nullptr},
                                                    {kOkButton, kItemButton, u"OK", nullptr}};
inline constexpr XTDialogItem kExportFailedItems[] = {{kUnnamedItem, kItemStaticText, u"Export failed", nullptr},
                                                      {kOkButton, kItemButton, u"OK", nullptr}};
inline constexpr XTDialogItem kImportDoneItems[] = {{kUnnamedItem, kItemStaticText, u"Import done", nullptr},
                                                    {kOkButton, kItemButton, u"OK", nullptr}};
inline constexpr XTDialogItem kImportFailedItems[] = {{kUnnamedItem, kItemStaticText, u"Import failed", nullptr},
                                                      {kOkButton, kItemButton, u"OK", nullptr}};

inline constexpr XTDialogItem kSavePromptItems[] = {
    {kUnnamedItem, kItemStaticText, u"File was changed. Save it?", nullptr},
    {1, kItemButton, u"Save File", nullptr},
    {2, kItemButton, u"Cancel Export", nullptr},
};

// SourceFolderDialogCallBack sets and reads these ids. The check boxes get no state here; the
// callback clears both on setup.
inline constexpr XTDialogItem kSourceFolderItems[] = {
    {kGenerateKvr, kItemCheckBox, u"Generate KVR files", nullptr},
    {kGeneratePdf, kItemCheckBox, u"Generate PDF files", nullptr},
    {kSourceFolderOk, kItemButton, u"OK", nullptr},
    {kSourceFolderCancel, kItemButton, u"Cancel", nullptr},
};

// Built from kKvrOverwriteItems, so these buttons and the ids OverwritePrompt compares against
// cannot drift apart. The PDF and QXP prompts follow the same pattern.
inline constexpr XTDialogItem kKvrOverwriteDialogItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder already contains KVR files.", nullptr},
    {kUnnamedItem, kItemStaticText, u"Do you want to overwrite existing KVR files?", nullptr},
    {kKvrOverwriteItems.yes, kItemButton, u"Yes", nullptr},
    {kKvrOverwriteItems.cancel, kItemButton, u"Cancel", nullptr},
    {kKvrOverwriteItems.no, kItemButton, u"No", nullptr},
};
inline constexpr XTDialogItem kPdfOverwriteDialogItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder already contains PDF files.", nullptr},
    {kUnnamedItem, kItemStaticText, u"Do you want to overwrite existing PDF files?", nullptr},
    {kPdfOverwriteItems.yes, kItemButton, u"Yes", nullptr},
    {kPdfOverwriteItems.cancel, kItemButton, u"Cancel", nullptr},
    {kPdfOverwriteItems.no, kItemButton, u"No", nullptr},
};
inline constexpr XTDialogItem kQxpOverwriteDialogItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder already contains QXP files.", nullptr},
    {kUnnamedItem, kItemStaticText, u"Do you want to overwrite existing QXP files?", nullptr},
    {kQxpOverwriteItems.yes, kItemButton, u"Yes", nullptr},
    {kQxpOverwriteItems.cancel, kItemButton, u"Cancel", nullptr},
    {kQxpOverwriteItems.no, kItemButton, u"No", nullptr},
};

// A single-folder target dialog: its label, the field's edit and select items, then the shared OK
// and Cancel ids.
inline constexpr XTDialogItem kKvrTargetItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder for KVR files:", nullptr},
    {kKvrTargetField.edit, kItemEditText, u"", nullptr},
    {kKvrTargetField.select, kItemButton, u"Select folder", nullptr},
    {kTargetOk, kItemButton, u"OK", nullptr},
    {kTargetCancel, kItemButton, u"Cancel", nullptr},
};
inline constexpr XTDialogItem kPdfTargetItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder for PDF files:", nullptr},
    {kPdfTargetField.edit, kItemEditText, u"", nullptr},
    {kPdfTargetField.select, kItemButton, u"Select folder", nullptr},
    {kTargetOk, kItemButton, u"OK", nullptr},
    {kTargetCancel, kItemButton, u"Cancel", nullptr},
};
// The combined dialog carries both fields, with four distinct ids from 1010 to 1013, and the same
// OK and Cancel as the single-folder dialogs.
inline constexpr XTDialogItem kKvrPdfTargetItems[] = {
    {kUnnamedItem, kItemStaticText, u"Target folder for KVR files:", nullptr},
    {kKvrPdfKvrField.edit, kItemEditText, u"", nullptr},
    {kKvrPdfKvrField.select, kItemButton, u"Select folder", nullptr},
    {kUnnamedItem, kItemStaticText, u"Target folder for PDF files:", nullptr},
    {kKvrPdfPdfField.edit, kItemEditText, u"", nullptr},
    {kKvrPdfPdfField.select, kItemButton, u"Select folder", nullptr},
    {kTargetOk, kItemButton, u"OK", nullptr},
    {kTargetCancel, kItemButton, u"Cancel", nullptr},
};
// Two folder fields, the KVR source and the QXP target, with the import dialog's own OK and Cancel
// ids.
inline constexpr XTDialogItem kImportFoldersItems[] = {
    {kUnnamedItem, kItemStaticText, u"Source folder with KVR files:", nullptr},
    {kImportSourceField.edit, kItemEditText, u"", nullptr},
    {kImportSourceField.select, kItemButton, u"Select folder", nullptr},
    {kUnnamedItem, kItemStaticText, u"Target folder for QXP files:", nullptr},
    {kImportTargetField.edit, kItemEditText, u"", nullptr},
    {kImportTargetField.select, kItemButton, u"Select folder", nullptr},
    {kImportOk, kItemButton, u"OK", nullptr},
    {kImportCancel, kItemButton, u"Cancel", nullptr},
};

// Stop [1] comes first, so an alert nobody answers exports nothing.
inline constexpr std::int32_t kSaveAndExportStop = 1;
inline constexpr std::int32_t kSaveAndExportGo = 2;
// One static text made of the four parameters ^0 to ^3, followed by the two answer buttons.
inline constexpr XTDialogItem kSaveAndExportItems[] = {
    {kUnnamedItem, kItemStaticText, u"^0^1^2^3", nullptr},
    {kSaveAndExportStop, kItemButton, u"Cancel", nullptr},
    {kSaveAndExportGo, kItemButton, u"Save and export", nullptr},
};

// The only item is a static text. The callback does nothing here but dismiss host alerts on its
// timer.
inline constexpr XTDialogItem kOpeningItems[] = {{kUnnamedItem, kItemStaticText, u"Opening...", nullptr}};

// N is deduced from the array reference, so the count stored in the template always matches the
// array. Passing a pointer instead of an array does not compile.
template <std::size_t N>
constexpr XTDialogTemplate Dialog(const char16_t* title, const XTDialogItem (&items)[N]) {
  return {title, items, static_cast<std::uint32_t>(N)};
}

// A null title gives an untitled dialog. The progress dialog, the save prompt, Opening and the
// save-and-export alert are untitled.
inline constexpr XTDialogTemplate kProgressDialog = Dialog(nullptr, kProgressItems);
inline constexpr XTDialogTemplate kExportDoneDialog = Dialog(u"Result", kExportDoneItems);
inline constexpr XTDialogTemplate kExportFailedDialog = Dialog(u"Result", kExportFailedItems);
inline constexpr XTDialogTemplate kImportDoneDialog = Dialog(u"Result", kImportDoneItems);
inline constexpr XTDialogTemplate kImportFailedDialog = Dialog(u"Result", kImportFailedItems);
inline constexpr XTDialogTemplate kSavePromptDialog = Dialog(nullptr, kSavePromptItems);
inline constexpr XTDialogTemplate kSourceFolderDialog = Dialog(u"Export Current Source Folder", kSourceFolderItems);
inline constexpr XTDialogTemplate kKvrTargetDialog = Dialog(u"Export to KVR files", kKvrTargetItems);
inline constexpr XTDialogTemplate kPdfTargetDialog = Dialog(u"Export to PDF files", kPdfTargetItems);
inline constexpr XTDialogTemplate kKvrPdfTargetDialog = Dialog(u"Export to KVR and PDF files", kKvrPdfTargetItems);
inline constexpr XTDialogTemplate kImportFoldersDialog = Dialog(u"Import multiple Morvane files", kImportFoldersItems);
inline constexpr XTDialogTemplate kKvrOverwriteDialog = Dialog(u"Overwrite files?", kKvrOverwriteDialogItems);
inline constexpr XTDialogTemplate kPdfOverwriteDialog = Dialog(u"Overwrite files?", kPdfOverwriteDialogItems);
inline constexpr XTDialogTemplate kQxpOverwriteDialog = Dialog(u"Overwrite files?", kQxpOverwriteDialogItems);
inline constexpr XTDialogTemplate kOpeningDialog = Dialog(nullptr, kOpeningItems);
inline constexpr XTDialogTemplate kSaveAndExportDialog = Dialog(nullptr, kSaveAndExportItems);

}  // namespace dialog_resources
