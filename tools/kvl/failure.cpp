#include "failure.h"

#include "kvl/code_file.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_object.h"
#include "kvl/property_set.h"

namespace kvltool {

namespace {

const char* Known(int id) {
  switch (id) {
    case kvl::OLE_ErrorOldFormat: return "not an exchange container";
    case kvl::OLE_ErrorNotFound: return "not found";
    case kvl::OLE_ErrorAccessDenied: return "access denied";
    case kvl::OLE_ErrorMediumFull: return "disk full";
    case kvl::CF_ErrorVersion: return "container of an unknown version";
    case kvl::CF_ErrorShortRead:
    case kvl::PS_ErrorFormat:
    case kvl::LZ_ErrorData:
    case kvl::LZ_ErrorBuffer: return "damaged container";
    default: return nullptr;
  }
}

}  // namespace

std::string Reason(const kvl::FilterException& failure, Side side) {
  const char* known = Known(failure.Id());
  const std::string text = known != nullptr ? known : side == Side::Reading ? "cannot be read" : "cannot be written";
  return text + " (error " + std::to_string(failure.Id()) + ")";
}

}  // namespace kvltool
