// The conversion of one file, as the folder conversions, the batch runs and
// the server's export step run it: the conversion record is filled, the
// source opened and the action of the conversion's kind fired, or a PDF made.
#pragma once

#include <cstdint>
#include <string>

#include "XTension/ConversionSpec.h"
#include "xtapi/filespec.h"

namespace FolderUtils {

// Converts the source file into the target file by the kind the two file
// types give; true when the file was converted. Allows every kind of
// result to replace an existing one.
bool ProcessConversion(const std::string& sourcePath, const std::string& targetPath, std::int32_t sourceType,
                       std::int32_t targetType);

}  // namespace FolderUtils

// Runs the conversion the record's kind names; true only when its action
// reported the conversion done and the target is there.
bool ConvertOneFile(const ConversionSpec& record);

// Set by the last ConvertOneFile that refused its source for not being a
// project (a file of another kind met in a folder of projects): a folder
// run skips such a file rather than counting it as failed.
bool& SourceSkipped();

// The workers of ConvertOneFile, on the current conversion.
bool ConvertToKVR();
bool ConvertToCoordinates();
bool ConvertToTgx();
bool ConvertFromKVR();

// Deletes the file through the host: 0 when it was removed, kFileNotFound
// (-43) when there was none, another status when the host failed.
std::int32_t RemoveHostFile(const std::string& path);

// The output path of the import an unattended conversion fires.
std::string& ImportTargetPath();
// The container the import an unattended conversion fires reads (also the
// folder of container, coordinate and TGX results of folder conversions).
xtapi::XTFileSpec& KvrFolder();
