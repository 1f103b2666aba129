#include "DN/Conversion.h"

#include "XTension/PendingServices.h"

bool ct_Conversion::doExport(int, const std::string&, const std::string&) {
  LogNotAvailable("The server's export step");
  return false;
}
