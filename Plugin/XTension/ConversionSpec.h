// The records of a conversion: a source and a target file entry and the
// conversion kind, with the tables that tie kinds to file types, extensions
// and the four-character type and creator codes of their files. One
// process-wide record, the current conversion, is shared by the actions, the
// dialogs and the batch and server code.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/filespec.h"

// File types: indexes into the extension table.
enum FileType : std::int32_t {
  kFileQxp = 0,
  kFileQxd = 1,
  kFileKvr = 2,
  kFilePdf = 3,
  kFileLog = 4,
  kFileCoo = 5,
  kFileTgx = 6,
  kFileNone = 7,
};

enum ConversionKind : std::int32_t {
  kConvertToContainer = 0,
  kConvertToPdf = 1,
  kConvertToContainerAndPdf = 2,
  kConvertToCoordinates = 3,
  kConvertToTgx = 4,
  kConvertImport = 5,
  kConvertNone = 6,
};

// A type code that names no type.
inline constexpr std::int32_t kNoFileTypeCode = -1;

class ConversionFile {
 public:
  std::string Path() const { return path_; }
  std::string PathAsGiven() const { return pathAsGiven_; }
  void Copy(ConversionFile& into) const { into = *this; }

  std::int32_t FileType() const { return fileType_; }
  std::uint32_t CreatorCode() const { return creator_; }
  std::int32_t TypeCode() const { return typeCode_; }
  void SetCodes(std::uint32_t creator, std::int32_t typeCode) {
    creator_ = creator;
    typeCode_ = typeCode;
  }

  // The host's specification of the entry's file (path as given).
  xtapi::XTStatus GetFileSpec(xtapi::XTFileSpec& spec) const;
  // Creates the file with the creator ('XPR3' means the entry's own) and
  // the type code (kNoFileTypeCode means the entry's own). An existing file
  // stays unless `replace`.
  xtapi::XTStatus CreateFile(std::uint32_t creator, std::int32_t typeCode, bool replace) const;
  xtapi::XTStatus SetFileInfo(std::int32_t first, std::int32_t second) const;

 private:
  friend xtapi::XTStatus SetConversionFile(ConversionFile& entry, const std::string& path);

  std::int32_t fileType_ = kFileNone;
  std::string path_;         // as the host names the file
  std::string pathAsGiven_;  // as the caller passed it
  std::uint32_t creator_ = xtapi::kHostCreator;
  std::int32_t typeCode_ = kNoFileTypeCode;
};

class ConversionSpec {
 public:
  ConversionFile source;
  ConversionFile target;
  std::int32_t kind = kConvertNone;

  ConversionFile Target() const { return target; }
  void CopyFrom(const ConversionSpec& other) { *this = other; }
  // Replaces the record by a default one.
  void Reset() { *this = ConversionSpec(); }
  // Whether the file types fit the kind; with `requireHostSource` the source
  // of an export must be a host document.
  bool IsConsistent(bool requireHostSource) const;
};

ConversionSpec& CurrentConversion();
// The record's source and target get the creator and type codes of its kind.
void AssignFileTypes(ConversionSpec& spec);

// Whether an unattended conversion may replace an existing result of its
// kind; set by the batch runs, server jobs and folder dialogs, read when a
// target is created.
bool& OverwriteImportResults();
bool& OverwriteContainers();
bool& OverwritePdf();
bool& OverwriteCoordinates();
bool& OverwriteTgx();
// What the last export or import action came to, for the unattended
// conversion that fired it: each action sets it as it ends; kNone when it
// stopped before it got that far.
enum class ActionOutcome { kNone, kDone, kFailed };
ActionOutcome& LastActionOutcome();
// How PDF targets are named (written by the batch and server code): 1 and 3
// give no ".pdf".
std::int32_t& PdfMode();
// True while a PDF conversion runs: the host's PDF output then asks the
// output callback for the conversion's target file.
bool& PdfCreationActive();

std::int32_t ConversionKindOf(std::int32_t sourceType, std::int32_t targetType, std::int32_t secondTargetType);
void ConversionTypesOfKind(std::int32_t kind, std::int32_t* sourceType, std::int32_t* targetType,
                           std::int32_t* secondTargetType);
// The four-character codes of a kind's source or target file, as the bytes
// of the code in file order; an unknown kind writes an error line and gives
// kNoFileTypeCode (type) or 'XPR3' (creator).
std::int32_t FileTypeForKind(std::int32_t kind, bool source);
std::uint32_t FileCreatorForKind(std::int32_t kind, bool source);
// The file type of an extension with its dot ("." and the table's text, any
// letter case); kFileNone when none fits or, with `requireFour`, when it is
// not four characters long.
std::int32_t FileTypeOfExtension(const std::string& extension, bool requireFour);
std::int32_t FileTypeOfPath(const std::string& path, bool requireFour);

const char* PathSeparator();
const char* DotText();
// Splits at the last '\'; without `keepExtension` the name loses its
// extension (false when it has no dot). False without a '\'.
bool SplitPath(const std::string& path, std::string& folder, std::string& name, std::string* extension,
               bool keepExtension);
// The part after the last '\' (the whole path when there is none), without
// its extension unless `keepExtension`.
std::string FileNameFromPath(const std::string& path, bool keepExtension);
// The extension after the last dot, with the dot when asked; "" when the dot
// begins the name or belongs to a folder.
std::string SplitExtension(const std::string& path, bool withDot);
// Gives the path the extension in place (see replaceExtension): true when it
// carries it afterwards.
bool hasExtension(std::string& path, const std::string& extension, bool sameLength, bool append);
