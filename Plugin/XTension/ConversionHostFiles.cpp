/*
 * Wraps the host's file-object and string calls for the conversion code. Most functions make a
 * host file object from a path, run one or more host calls on it, and pass the final status
 * through DebugCheck. SetConversionFile keeps the caller's path, then the host's own path text,
 * which HostFilePathText converts from 16-bit host characters into the system encoding. One static
 * ConversionProgress record holds the progress of a folder conversion, and ResetConversionProgress
 * clears it together with the host's alert texts.
 */
#include "XTension/ConversionHostFiles.h"

#include "CnvTools/FileErrorText.h"
#include "ReportLog.h"

#include <limits>
#include <vector>

#include "CnvTools/PathFunctions.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "xtapi/documents.h"
#include "xtapi/host_state.h"

namespace {

// The host's errors for a call without the record it needs, without a
// buffer, and with a buffer of no size.
constexpr xtapi::XTStatus kMissingRecord = 4;
constexpr xtapi::XTStatus kNullBuffer = 5;
constexpr xtapi::XTStatus kZeroSize = 6;
// The room the host's paths get; the 256-byte field of its records.
constexpr std::size_t kPathRoom = 256;

}  // namespace

xtapi::XTStatus HostDocFileCall(const xtapi::XTFileSpec* spec, std::uint32_t openFlags) {
  if (!spec) {
    // The error is both set as the host error and returned.
    qapi::SetHostError(kMissingRecord);
    return kMissingRecord;
  }
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeEmptyFileObject(&status);
  // When no file object could be made, status holds the host's reason.
  if (!file) return DebugCheck(status);
  status = qapi::HostCall<xtapi::xfjo::SetFileObjectSpec>(file.Value(), spec);
  // The document is opened only when the spec was attached to the file object.
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xddl::OpenDocument>(file.Value(), openFlags);
  return DebugCheck(status);
}

xtapi::XTStatus HostFilePathText(std::uint32_t fileObject, char* buffer, std::size_t size) {
  if (!buffer) {
    qapi::SetHostError(kNullBuffer);
    return kNullBuffer;
  }
  if (size == 0) {
    qapi::SetHostError(kZeroSize);
    return kZeroSize;
  }
  qapi::HostString path;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xfjo::GetFileObjectPath>(fileObject, path.Out());
  std::int32_t length = 0;
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::hstr::HostStringLength>(path.Value(), &length);
  // A failed call keeps its own status. A negative length with no failed call becomes kParamError.
  if (status != xtapi::kNoError || length < 0)
    return DebugCheck(status != xtapi::kNoError ? status : xtapi::kParamError);
  // An empty path writes only the terminator, which fits because size is at least one here.
  if (length == 0) {
    buffer[0] = '\0';
    return xtapi::kNoError;
  }
  std::vector<char16_t> characters(static_cast<std::size_t>(length));
  status = qapi::HostCall<xtapi::hstr::HostStringChars>(path.Value(), characters.data(), length);
  if (status != xtapi::kNoError) return DebugCheck(status);
  // The converter gets the buffer's own size, so a path that does not fit
  // is refused instead of written past the end.
  std::int32_t room = static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
  // Example: a size of 256 gives a room of 256. Sizes above the largest int32 are clamped, so the
  // cast cannot turn negative.
  std::uint8_t converted = 0;
  ConvertHostText(length, characters.data(), &room, buffer, &converted, xtapi::kEncodingSystem);
  // The converter reports failure through the host error. A refusal that set no error still comes
  // back as kOutputBufferFull.
  status = qapi::HostError();
  if (!converted && status == xtapi::kNoError) status = xtapi::kOutputBufferFull;
  return DebugCheck(status);
}

xtapi::XTStatus ConversionFile::GetFileSpec(xtapi::XTFileSpec& spec) const {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(pathAsGiven_, xtapi::kHostCreator, &status);
  if (!file) return DebugCheck(status);
  return DebugCheck(qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &spec));
}

xtapi::XTStatus ConversionFile::CreateFile(std::uint32_t creator, std::int32_t typeCode, bool replace) const {
  // Passing kHostCreator stands for the entry's own creator, so a PDF target entry keeps its PDF
  // creator.
  const std::uint32_t fileCreator = creator == xtapi::kHostCreator ? creator_ : creator;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(pathAsGiven_, fileCreator, &status);
  if (!file) return DebugCheck(status);
  // In the same way, kNoFileTypeCode stands for the entry's type, and the type is set only when
  // one of the two names a type.
  const std::int32_t fileType = typeCode == kNoFileTypeCode ? typeCode_ : typeCode;
  if (fileType != kNoFileTypeCode) {
    status += qapi::HostCall<xtapi::xfjo::SetFileObjectType>(file.Value(), static_cast<std::uint32_t>(fileType));
  }
  std::uint8_t exists = 0;
  status += qapi::HostCall<xtapi::xfjo::FileObjectExists>(file.Value(), &exists);
  if (status != xtapi::kNoError) return DebugCheck(status);
  // An existing file is kept unless replace is set. With replace it is deleted and then made again
  // with fileCreator.
  if (exists) {
    if (!replace) return xtapi::kNoError;
    status = qapi::HostCall<xtapi::xfjo::DeleteFileObjectFile>(file.Value());
    if (status != xtapi::kNoError) return DebugCheck(status);
  }
  return DebugCheck(qapi::HostCall<xtapi::xfjo::CreateFileObjectFile>(file.Value(), fileCreator));
}

xtapi::XTStatus ConversionFile::SetFileInfo(std::int32_t first, std::int32_t second) const {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(pathAsGiven_, xtapi::kHostCreator, &status);
  if (!file) return DebugCheck(status);
  return DebugCheck(qapi::HostCall<xtapi::xfjo::SetFileInfo>(file.Value(), second, first));
}

xtapi::XTStatus CheckHostFileSpec(xtapi::XTFileSpec& spec, const std::string& extension) {
  std::string path;
  fsspecToPath(path, spec);
  // An empty path, or an extension that cannot be replaced, gives kNoRecord without any host call.
  if (path.empty() || !replaceExtension(path, extension, true, true)) return xtapi::kNoRecord;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(path, xtapi::kHostCreator, &status);
  if (!file) return DebugCheck(status);
  return DebugCheck(qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &spec));
}

xtapi::XTStatus SetConversionFile(ConversionFile& entry, const std::string& path) {
  // The given path is stored before any host call, so it stays even when the host cannot name the
  // file.
  entry.pathAsGiven_ = path;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(path, entry.creator_, &status);
  if (!file) return DebugCheck(status);
  // 256 bytes, the host's path field. A longer path makes HostFilePathText fail, which leaves
  // path_ and fileType_ as they were.
  char text[kPathRoom] = {};
  status = HostFilePathText(file.Value(), text, sizeof text);
  if (status != xtapi::kNoError) status = HostFilePathText(file.Value(), text, sizeof text);
  if (status == xtapi::kNoError) {
    entry.path_ = text;
    // The file type comes from the extension of the host's path, without the four-character check.
    entry.fileType_ = FileTypeOfPath(entry.path_, false);
  }
  return status;
}

xtapi::XTStatus SetPdfTargetName(std::string& path) {
  // The PDF lands under the conversion's target, wherever its source is.
  std::string name = CurrentConversion().target.PathAsGiven();
  // Only a dot in the file name begins an extension; one in a folder name
  // ("C:\v1.2\report") does not.
  const std::size_t dot = name.rfind('.');
  const std::size_t separator = name.rfind('\\');
  // Only an extension of exactly three letters is cut. Example: "C:\out\report.kvr" has its dot 4
  // from the end and becomes "C:\out\report".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator) && name.size() - dot == 4) {
    name.erase(dot);
  }
  // With mode 0 that name becomes "C:\out\report.pdf". The default mode 3 leaves it without an
  // extension.
  if (PdfMode() != 1 && PdfMode() != 3) name += std::string(DotText()) + "pdf";
  const xtapi::XTStatus status = SetConversionFile(CurrentConversion().target, name);
  // The caller's path changes only when the target entry was set.
  if (status == xtapi::kNoError) path = name;
  return status;
}

xtapi::XTStatus OpenHostFileSpec(const ConversionFile& entry, xtapi::XTFileSpec& spec, bool overwrite,
                                 std::uint32_t creator, std::int32_t typeCode) {
  const xtapi::XTStatus status = entry.CreateFile(creator, typeCode, overwrite);
  if (status != xtapi::kNoError) {
    // The failure is logged with the host's text for the status and the path as given, then
    // returned unchanged.
    ReportFailureCause(HostStatusText(status) + ": " + entry.PathAsGiven());
    return status;
  }
  return entry.GetFileSpec(spec);
}

xtapi::XTStatus CreateHostFile(const ConversionFile& entry, std::int32_t& file, std::int32_t permission) {
  // Cleared before any host call, so the early return leaves 0.
  file = 0;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject object = qapi::MakeFileObject(entry.PathAsGiven(), xtapi::kHostCreator, &status);
  if (!object) return DebugCheck(status);
  status = qapi::HostCall<xtapi::xfjo::OpenFile>(object.Value(), permission, xtapi::kHostCreator, &file);
  if (status != xtapi::kNoError) ReportFailureCause(HostStatusText(status) + ": " + entry.PathAsGiven());
  return DebugCheck(status);
}

xtapi::XTStatus CloseHostFile(std::int32_t file) { return DebugCheck(qapi::HostCall<xtapi::xfjo::CloseFile>(file)); }

xtapi::XTStatus SetFileTypeAndCreator(const ConversionFile& entry, xtapi::XTFileSpec& spec) {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(entry.PathAsGiven(), entry.CreatorCode(), &status);
  if (!file) return DebugCheck(status);
  // The type is set only when the entry has one. The creator is given when the file object is
  // made.
  if (entry.TypeCode() != kNoFileTypeCode) {
    status = qapi::HostCall<xtapi::xfjo::SetFileObjectType>(file.Value(), static_cast<std::uint32_t>(entry.TypeCode()));
    if (status != xtapi::kNoError) return DebugCheck(status);
  }
  // The spec is read after the type is set, so it reflects that type.
  return DebugCheck(qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &spec));
}

ConversionProgress& CurrentConversionProgress() {
  // A function-local static, made on first use and shared by every caller.
  static ConversionProgress progress;
  return progress;
}

void ResetConversionProgress() {
  // Assigning a default record also puts state back to kConvertNone.
  CurrentConversionProgress() = ConversionProgress();
  setHostParamTexts("", "", "", "");
}
