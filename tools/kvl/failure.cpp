/*
 * Turns library error numbers into the tool's messages. Known gives a short verdict on the file
 * for the errors that say something about it. Meaning describes each error number listed here.
 * Reason joins them: the verdict, or a generic "cannot be read" or "cannot be written" chosen by
 * side, followed in parentheses by the number and its meaning, if any.
 */
#include "failure.h"

#include "kvl/code_file.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_object.h"
#include "kvl/property_set.h"

namespace kvltool {

namespace {

// What a failure says of the file.
const char* Known(int id) {
  // Storage, version, short-read, property-set and compressed-data errors each map to a verdict on
  // the container. Any other number returns null, so Reason falls back on the side.
  switch (id) {
    case kvl::OLE_ErrorOldFormat:
      return "not an exchange container";
    case kvl::OLE_ErrorNotFound:
      return "not found";
    case kvl::OLE_ErrorAccessDenied:
      return "access denied";
    case kvl::OLE_ErrorMediumFull:
      return "disk full";
    case kvl::CF_ErrorVersion:
      return "container of an unknown version";
    case kvl::CF_ErrorShortRead:
    case kvl::PS_ErrorFormat:
    case kvl::LZ_ErrorData:
    case kvl::LZ_ErrorBuffer:
      return "damaged container";
    default:
      return nullptr;
  }
}

// What an error number means.
const char* Meaning(int id) {
  // Unlisted numbers return null, and ErrorNumber then prints the bare number.
  switch (id) {
    case kvl::OLE_ErrorUnknown:
      return "a damaged compound file, or a storage failure of another kind";
    case kvl::OLE_ErrorOutOfMemory:
      return "out of memory";
    case kvl::OLE_ErrorInvalidName:
      return "a name the storage does not take";
    case kvl::OLE_ErrorInvalidArgument:
      return "an argument the storage does not take";
    case kvl::OLE_ErrorInvalidPointer:
      return "a missing argument";
    case kvl::OLE_ErrorInvalidFunction:
      return "an operation the storage does not offer";
    case kvl::OLE_ErrorOldFormat:
      return "not a compound file";
    case kvl::OLE_ErrorNotFound:
      return "no such file or element";
    case kvl::OLE_ErrorAccessDenied:
      return "access denied";
    case kvl::OLE_ErrorAlreadyExists:
      return "already exists";
    case kvl::OLE_ErrorReverted:
      return "the element is no longer usable";
    case kvl::PS_ErrorFormat:
      return "a damaged property set";
    case kvl::OLE_ErrorCantSave:
      return "the storage cannot save";
    case kvl::OLE_ErrorMediumFull:
      return "the disk is full";
    case kvl::OLE_ErrorWriteFault:
      return "a write fault";
    case kvl::OLE_ErrorTooManyOpenFiles:
      return "too many open files";
    case kvl::OLE_ErrorUnexpected:
      return "an unexpected failure";
    case kvl::CF_ErrorVersion:
      return "a code file of an unknown version";
    case kvl::CF_ErrorShortRead:
      return "a damaged code file: its tables or data do not hold together";
    case kvl::LZ_ErrorMemory:
      return "out of memory for compression";
    case kvl::LZ_ErrorVersion:
      return "a compression library of another version";
    case kvl::LZ_ErrorStream:
      return "a compression stream in a wrong state";
    case kvl::LZ_ErrorBuffer:
      return "compressed data cut short";
    case kvl::LZ_ErrorDictionary:
      return "compressed data that need a dictionary";
    case kvl::LZ_ErrorData:
      return "damaged compressed data";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ErrorNumber(int id) {
  const char* meaning = Meaning(id);
  // For example, an unlisted 12345 gives "error 12345", while a listed number gets ": " and its
  // meaning appended.
  return "error " + std::to_string(id) + (meaning != nullptr ? std::string(": ") + meaning : std::string());
}

std::string Reason(const kvl::FilterException& failure, Side side) {
  const char* known = Known(failure.Id());
  // For example, an error with no verdict during writing reads "cannot be written (error N)",
  // where N is the number and any meaning follows it.
  const std::string text = known != nullptr ? known : side == Side::Reading ? "cannot be read" : "cannot be written";
  return text + " (" + ErrorNumber(failure.Id()) + ")";
}

}  // namespace kvltool
