/*
 * Holds the process-wide conversion record and settings as function-local statics, together with
 * the tables that tie conversion kinds to file types, extensions and four-character codes.
 * ConversionKindOf and ConversionTypesOfKind translate between a kind and its source and target
 * types. FileTypeForKind and FileCreatorForKind give the codes that AssignFileTypes writes into
 * both entries. File types index kExtensions. The path helpers split at the last backslash.
 */
#include "XTension/ConversionSpec.h"

#include <array>
#include <iostream>

#include "CnvTools/PathFunctions.h"

namespace {

// Indexed by FileType. For example, kFileQxp (0) gives "qxp" and kFileTgx (6) gives "tgx". The
// empty last entry belongs to kFileNone.
constexpr std::array<const char*, 8> kExtensions = {"qxp", "qxd", "kvr", "pdf", "log", "coo", "tgx", ""};

// Four characters in file order; a zero byte stands for a missing letter.
constexpr std::int32_t Code(char a, char b, char c, char d) {
  // a goes into the low byte and d into the high byte. Each char passes through unsigned char, so
  // a negative char cannot spread its sign bits into the other bytes.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

constexpr std::int32_t kQxpType = Code('Q', 'X', 'P', '\0');
constexpr std::int32_t kPdfType = Code('P', 'D', 'F', '\0');

void InvalidKind() { std::cerr << "ERROR: Invalid conversion type!" << std::endl; }

bool EqualNoCase(const std::string& a, const std::string& b) { return stringsEqual(a, b, false); }

}  // namespace

bool ConversionSpec::IsConsistent(bool requireHostSource) const {
  // This relies on the enum order: kinds 0 to 5 pass, while kConvertNone and negative values fail.
  // kConvertToContainerAndPdf passes here but ends in the default case below.
  if (kind > kConvertImport || kind < kConvertToContainer) return false;
  const std::int32_t sourceType = source.FileType();
  const std::int32_t targetType = target.FileType();
  // Only the export kinds need a qxp or qxd source. Import checks its source in its own case.
  if (requireHostSource && sourceType != kFileQxp && sourceType != kFileQxd &&
      (kind == kConvertToContainer || kind == kConvertToPdf || kind == kConvertToCoordinates ||
       kind == kConvertToTgx)) {
    return false;
  }
  switch (kind) {
    case kConvertToContainer:
      return targetType == kFileKvr;
    case kConvertToPdf:
      return targetType == kFilePdf;
    case kConvertToCoordinates:
      return targetType == kFileCoo;
    case kConvertToTgx:
      return targetType == kFileTgx;
    case kConvertImport:
      return (targetType == kFileQxp || targetType == kFileQxd) && sourceType == kFileKvr;
    default:
      return false;
  }
}

ConversionSpec& CurrentConversion() {
  static ConversionSpec current;
  return current;
}

void AssignFileTypes(ConversionSpec& spec) {
  spec.source.SetCodes(FileCreatorForKind(spec.kind, true), FileTypeForKind(spec.kind, true));
  spec.target.SetCodes(FileCreatorForKind(spec.kind, false), FileTypeForKind(spec.kind, false));
}

bool& OverwriteImportResults() {
  static bool overwrite = false;
  return overwrite;
}

bool& OverwriteContainers() {
  static bool overwrite = false;
  return overwrite;
}

bool& OverwritePdf() {
  static bool overwrite = false;
  return overwrite;
}

bool& OverwriteCoordinates() {
  static bool overwrite = false;
  return overwrite;
}

bool& OverwriteTgx() {
  static bool overwrite = false;
  return overwrite;
}

ActionOutcome& LastActionOutcome() {
  static ActionOutcome outcome = ActionOutcome::kNone;
  return outcome;
}

std::int32_t& PdfMode() {
  // Defaults to 3, a mode for which SetPdfTargetName adds no ".pdf".
  static std::int32_t mode = 3;
  return mode;
}

bool& PdfCreationActive() {
  static bool active = false;
  return active;
}

std::int32_t ConversionKindOf(std::int32_t sourceType, std::int32_t targetType, std::int32_t secondTargetType) {
  if (sourceType == kFileQxp) {
    switch (targetType) {
      case kFileKvr:
        // Example: qxp to kvr with a pdf second target gives kConvertToContainerAndPdf. Any other
        // second target gives kConvertToContainer.
        return secondTargetType == kFilePdf ? kConvertToContainerAndPdf : kConvertToContainer;
      case kFilePdf:
        return kConvertToPdf;
      case kFileCoo:
        return kConvertToCoordinates;
      case kFileTgx:
        return kConvertToTgx;
      default:
        return kConvertNone;
    }
  }
  // Only kvr to qxp counts as an import. Every other pair gives kConvertNone.
  if (sourceType == kFileKvr && targetType == kFileQxp) return kConvertImport;
  return kConvertNone;
}

void ConversionTypesOfKind(std::int32_t kind, std::int32_t* sourceType, std::int32_t* targetType,
                           std::int32_t* secondTargetType) {
  std::int32_t from = kFileQxp;
  std::int32_t to = kFileNone;
  switch (kind) {
    case kConvertToContainer:
      to = kFileKvr;
      break;
    case kConvertToPdf:
      to = kFilePdf;
      break;
    case kConvertToContainerAndPdf:
      to = kFileKvr;
      // Only this kind writes the second type. All other kinds leave it untouched.
      if (secondTargetType) *secondTargetType = kFilePdf;
      break;
    case kConvertToCoordinates:
      to = kFileCoo;
      break;
    case kConvertToTgx:
      to = kFileTgx;
      break;
    case kConvertImport:
      from = kFileKvr;
      to = kFileQxp;
      break;
    default:
      // An unknown kind returns before writing any of the outputs.
      return;
  }
  if (sourceType) *sourceType = from;
  if (targetType) *targetType = to;
}

std::int32_t FileTypeForKind(std::int32_t kind, bool source) {
  switch (kind) {
    // The source of every export is the qxp type, and only import has different codes on both
    // sides. kConvertToContainerAndPdf has no case and goes to the error line.
    case kConvertToContainer:
      return source ? kQxpType : Code('K', 'V', 'R', 'X');
    case kConvertToPdf:
      return source ? kQxpType : kPdfType;
    case kConvertToCoordinates:
      return source ? kQxpType : Code('C', 'O', 'O', 'T');
    case kConvertToTgx:
      return source ? kQxpType : Code('T', 'G', 'X', 'T');
    case kConvertImport:
      return source ? Code('K', 'V', 'R', 'T') : Code('X', 'P', 'R', 'T');
    default:
      InvalidKind();
      return kNoFileTypeCode;
  }
}

std::uint32_t FileCreatorForKind(std::int32_t kind, bool source) {
  switch (kind) {
    case kConvertToContainer:
    case kConvertToCoordinates:
    case kConvertToTgx:
    case kConvertImport:
      return xtapi::kHostCreator;
    case kConvertToPdf:
      // Only a PDF target gets a creator other than the host's.
      return source ? xtapi::kHostCreator : xtapi::TypeCode("CARO");
    default:
      InvalidKind();
      return xtapi::kHostCreator;
  }
}

std::int32_t FileTypeOfExtension(const std::string& extension, bool requireFour) {
  // With requireFour, ".pdf" goes on to the search, while ".tiff" or "pdf" fail at once.
  if (requireFour && extension.size() != 4) return kFileNone;
  // The loop stops before kFileNone, so its empty entry is never compared and a bare "." never
  // matches.
  for (std::int32_t type = kFileQxp; type < kFileNone; ++type) {
    if (EqualNoCase(extension, std::string(DotText()) + kExtensions[static_cast<std::size_t>(type)])) return type;
  }
  return kFileNone;
}

std::int32_t FileTypeOfPath(const std::string& path, bool requireFour) {
  return FileTypeOfExtension(getExtension(path, true), requireFour);
}

const char* PathSeparator() { return "\\"; }
const char* DotText() { return "."; }

bool SplitPath(const std::string& path, std::string& folder, std::string& name, std::string* extension,
               bool keepExtension) {
  const std::string found = getExtension(path, true);
  if (extension) *extension = found;
  const std::size_t separator = path.rfind('\\');
  // Without a separator, folder and name are not written. Only extension is set.
  if (separator == std::string::npos) return false;
  folder = path.substr(0, separator);
  name = path.substr(separator + 1);
  // folder and name are already written when this returns false.
  if (!keepExtension && !found.empty() && !removeExtension(name, '.', true)) return false;
  return !folder.empty() && !name.empty();
}

std::string FileNameFromPath(const std::string& path, bool keepExtension) {
  const std::size_t separator = path.rfind('\\');
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // The extension is removed only when the name has one.
  if (!keepExtension && !getExtension(name, false).empty()) removeExtension(name, '.', true);
  return name;
}

std::string SplitExtension(const std::string& path, bool withDot) { return getExtension(path, withDot); }

bool hasExtension(std::string& path, const std::string& extension, bool sameLength, bool append) {
  return replaceExtension(path, extension, sameLength, append);
}
