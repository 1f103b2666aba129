/*
 * Reports the conversion server as unavailable and answers false.
 */
#include <string>

#include "XTension/PendingServices.h"

bool DoStartServer(unsigned port) {
  ReportNotAvailable(("The conversion server (port " + std::to_string(port) + ")").c_str());
  return false;
}
