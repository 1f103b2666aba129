#include "CnvTools/FileErrorText.h"

std::string FileErrorText(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return "no error reported";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such file or folder";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    case ERROR_INVALID_NAME: return "name too long or invalid";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "a file of that name exists";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_NOT_ENOUGH_MEMORY: return "out of memory";
    case ERROR_WRITE_FAULT: return "write fault";
    case ERROR_READ_FAULT: return "read fault";
    default: return "error " + std::to_string(error);
  }
}
