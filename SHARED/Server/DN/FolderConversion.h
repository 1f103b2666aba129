// The folder conversion: every eligible file of a source folder (or one
// source file) converted into a target folder, as the batch runs on idle and
// the folder dialogs start it. The source is scanned, targets the run may not
// replace are named, the list goes into the report log, each target is named
// (extension replaced, source sub-folders mirrored on request) and each file
// handed to ConvertOneFile through the current conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xtapi/filespec.h"

// Host documents of the export source folder into containers in KvrFolder();
// "Conversion finished." at the end when ShowFinishedAlert() is set.
void ConvertFolderToKVR(const xtapi::XTFileSpec& targetFolder, bool recursive);
// Host documents of the export source folder into PDF files in
// PdfFolderPath().
void ConvertFolderToPdf(const xtapi::XTFileSpec& targetFolder, bool recursive);
// Containers of KvrFolder() back into host documents in HostDocFolder(); the
// first argument is not used.
void ConvertFolderFromKVR(const xtapi::XTFileSpec& ignored, bool recursive);

// Converts the files of the source folder of `sourceType` into `targetType`.
// `targetFolder` names where the pre-check looks for existing targets; the
// targets themselves go under the kind's own folder.
void ConvertFolder(const xtapi::XTFileSpec& sourceFolder, const xtapi::XTFileSpec& targetFolder,
                   std::int32_t sourceType, std::int32_t targetType, bool recursive);

// Lists the files of `type` of the folder (sub-folders too when
// `recursive`) into ConversionFileList() and answers its size; with
// `checkOnly` answers 1 as soon as the folder itself holds one such file,
// else 0, and lists nothing.
std::uint32_t ScanSourceFolder(const xtapi::XTFileSpec& folder, std::int32_t type, bool recursive, bool checkOnly,
                               const std::string& subPath);
bool CheckSourceFolder(const xtapi::XTFileSpec& folder, std::int32_t type, bool recursive, const std::string& subPath);

// Creates the folder and every missing folder above it; true when it is
// there afterwards.
bool MakeFolderTree(const std::string& folder);

// True when the host opens the file as a document.
bool IsHostDocument(const std::string& path);

// "Count" of the batch settings while a batch run goes.
bool ReportBatchProgress(std::int32_t count);

// The source files of the last folder conversion, in scan order.
std::vector<std::string>& ConversionFileList();
// Existing targets of the last pre-check that could not be removed.
std::vector<std::string>& ProtectedTargetList();
// The target folder of imports.
xtapi::XTFileSpec& HostDocFolder();
// Whether the container and PDF folder conversions end with "Conversion
// finished.".
bool& ShowFinishedAlert();
