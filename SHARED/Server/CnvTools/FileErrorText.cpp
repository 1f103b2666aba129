/*
 * Turns three kinds of failure codes into short texts a person reads: Windows error numbers, host
 * file statuses and storage error ids of the container library. The common causes (disk full,
 * permission denied, bad name, not found) come from shared constants, so they read the same
 * whichever layer reported them. Any code not listed falls back to a generic text that carries the
 * number.
 */
#include "CnvTools/FileErrorText.h"

#include "kvl/ole_object.h"
#include "xtapi/documents.h"
#include "xtapi/filespec.h"
#include "xtapi/pages.h"

namespace {

// Shared by all three mappings so the same cause is worded identically.
constexpr char kDiskFull[] = "disk full";
constexpr char kPermissionDenied[] = "permission denied";
constexpr char kNameTooLong[] = "name too long or invalid";
constexpr char kNotFound[] = "no such file or folder";

}  // namespace

std::string FileErrorText(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return "no error reported";
    // A missing file and a missing path give the same text.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return kNotFound;
    case ERROR_ACCESS_DENIED: return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_INVALID_NAME: return kNameTooLong;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "a file of that name exists";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_NOT_ENOUGH_MEMORY: return "out of memory";
    case ERROR_WRITE_FAULT: return "write fault";
    case ERROR_READ_FAULT: return "read fault";
    // An unlisted value n reads "error n", keeping the number for lookup.
    default: return "error " + std::to_string(error);
  }
}

std::string HostStatusText(std::int32_t status) {
  switch (status) {
    case xtapi::kNoError: return "no error reported";
    case xtapi::kDiskFull: return kDiskFull;
    case xtapi::kAccessDenied: return kPermissionDenied;
    case xtapi::kBadName: return kNameTooLong;
    // The host status tells a missing file from a missing folder, so the texts differ here, unlike
    // the Windows mapping.
    case xtapi::kFileNotFound: return "no such file";
    case xtapi::kFolderNotFound: return "no such folder";
    case xtapi::kDuplicateFile: return "a file of that name exists";
    case xtapi::kFileBusy: return "the file is in use";
    case xtapi::kIoError: return "input/output error";
    case xtapi::kTooManyPages:
      // The limits come from the xtapi constants, so the text follows them.
      return "more pages than the host can open: at most " + std::to_string(xtapi::kMaxPageNumber) +
             " in a layout, " + std::to_string(xtapi::kMaxSpreadPages) + " on a spread";
    default: return "host status " + std::to_string(status);
  }
}

std::string StorageErrorText(int id) {
  switch (id) {
    case kvl::OLE_ErrorMediumFull: return kDiskFull;
    case kvl::OLE_ErrorAccessDenied: return kPermissionDenied;
    case kvl::OLE_ErrorInvalidName: return kNameTooLong;
    case kvl::OLE_ErrorNotFound: return kNotFound;
    // A file that is not a container reads as such, which covers damaged files too.
    case kvl::OLE_ErrorOldFormat: return "not a container (another kind of file, or damaged)";
    case kvl::OLE_ErrorWriteFault: return "write fault";
    case kvl::OLE_ErrorCantSave: return "the file could not be written whole";
    case kvl::OLE_ErrorOutOfMemory: return "out of memory";
    case kvl::OLE_ErrorTooManyOpenFiles: return "too many open files";
    // Unlisted ids read "storage error n".
    default: return "storage error " + std::to_string(id);
  }
}
