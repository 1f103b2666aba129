// A scripted conversion server for the plug-in built around it
// (DurnoServerDouble.xnt): each call writes the port and address (as the
// number it is in network byte order) it was given to the report log and
// answers from DURNO_SERVER_ANSWERS, one letter per call: 't' halted (true), 'f' could not run (false), 'x' throws. Calls beyond the
// script answer false.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "DN/ServerSession.h"
#include "ReportLog.h"

bool DoStartServer(std::uint16_t port, std::uint32_t address) {
  static std::size_t calls = 0;
  ReportLog() << "DoStartServer double: port " << port << " address " << address << '\n';
  ReportLog().flush();
  const char* const answers = std::getenv("DURNO_SERVER_ANSWERS");
  const char answer = answers && calls < std::strlen(answers) ? answers[calls] : 'f';
  ++calls;
  if (answer == 'x') throw std::runtime_error("server double");
  return answer == 't';
}
