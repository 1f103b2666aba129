// The host-file side of a conversion: opening a specification as a document,
// the path text of a host file object, setting a conversion entry from a
// path, naming the PDF target, creating or opening an entry's file, and the
// progress state a conversion starts from. Host strings and file objects made
// here are disposed before each operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "XTension/ConversionSpec.h"
#include "xtapi/filespec.h"

// Opens the specification's file as a host document with the open flags
// (xtapi::kOpenNormal or kOpenSecondMode); a null specification reports host
// error 4.
xtapi::XTStatus HostDocFileCall(const xtapi::XTFileSpec* spec, std::uint32_t openFlags);

// The full path of a host file object into `buffer` (`size` bytes with the
// terminator). A path that does not fit fails with a status and leaves the
// buffer as it was.
xtapi::XTStatus HostFilePathText(std::uint32_t fileObject, char* buffer, std::size_t size);

// Gives the specification's file name the extension and replaces the
// specification by the host's one for that path; kNoRecord (12) when the
// name's extension cannot be replaced.
xtapi::XTStatus CheckHostFileSpec(xtapi::XTFileSpec& spec, const std::string& extension);

// Keeps `path` as given, then the host's form of it and its file type; a
// path the host cannot name leaves both unchanged.
xtapi::XTStatus SetConversionFile(ConversionFile& entry, const std::string& path);

// The name the host's PDF output is given for the current conversion's
// target, by PdfMode: without the target's three-letter extension, and with
// ".pdf" again for the modes whose host does not add it. It becomes the
// target entry.
xtapi::XTStatus SetPdfTargetName(std::string& path);

// A specification the host made: of an existing file, or of one that a
// later write makes (the host fills it and answers kFileNotFound).
inline bool IsNamedFileSpec(xtapi::XTStatus status) {
  return status == xtapi::kNoError || status == xtapi::kFileNotFound;
}

// Creates the entry's file (replacing an existing one only with `overwrite`)
// or opens it, with the creator and type code, and gives its specification.
xtapi::XTStatus OpenHostFileSpec(const ConversionFile& entry, xtapi::XTFileSpec& spec, bool overwrite,
                                 std::uint32_t creator, std::int32_t typeCode);

// Opens the entry's file through the host's file suite with the permission
// (xtapi::xfjo::kWritePermission for writing) and creator 'XPR3'; `file` is
// the host's file, 0 on failure. The host's status.
xtapi::XTStatus CreateHostFile(const ConversionFile& entry, std::int32_t& file, std::int32_t permission);
// Closes a file CreateHostFile opened; the host's status (a failure means
// what was written is not all kept).
xtapi::XTStatus CloseHostFile(std::int32_t file);
// The entry's specification, its file given the entry's creator and type.
xtapi::XTStatus SetFileTypeAndCreator(const ConversionFile& entry, xtapi::XTFileSpec& spec);

// The progress a folder conversion reports: the display handle, the total,
// the index, the text and the state (kConvertNone when idle).
struct ConversionProgress {
  std::int32_t handle = 0;
  std::int32_t total = 0;
  std::int32_t index = 0;
  std::string text;
  std::int32_t state = kConvertNone;
};
ConversionProgress& CurrentConversionProgress();
// Clears the progress and the four texts of the host's next alert.
void ResetConversionProgress();
