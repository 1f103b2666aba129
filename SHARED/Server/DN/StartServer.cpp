// The conversion server's entry from the idle action. It stands in a file of
// its own: tests build the plug-in around a scripted server in its place.
#include <memory>

#include "Connection.h"
#include "DN/ServerSession.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_system.h"

namespace {

// A restart waits this long first, so that a lasting failure (a port taken,
// accept failing) does not turn into a busy loop.
constexpr DWORD kRestartPauseMs = 1000;

std::string Title(int line) { return ServerTitle("ServerSession", line, "DoStartServer"); }

}  // namespace

bool DoStartServer(std::uint16_t port) {
  try {
    bool result = true;
    bool halt = false;
    for (;;) {
      auto conn = std::make_unique<ct_Connection>();
      conn->startServer(port);
      if (!conn->IsServerOk()) {
        WriteLog(Title(__LINE__), "Server not ok!\t - AFTER conn.startServer() -", 5);
        return false;
      }
      WriteLog(Title(__LINE__), "Server has been started ...", 7);
      try {
        const bool served = clientLoopRun(*conn, halt);
        result = result && served;
      } catch (...) {
        WriteLog(Title(__LINE__), "UNKNOWN EXCEPTION!", 6);
        WriteBanner("Unknown exception: client loop!", std::string(36, '!'));
        result = false;
      }
      WriteLog(Title(__LINE__), "Server is going to be shut down!", 5);
      if (halt) {
        WriteLog(Title(__LINE__), "Server shutdown started ...", 7);
        return result;
      }
      WriteLog(Title(__LINE__), "Automatic server restart (on error only) ...", 6);
      WriteBanner("Automatic server restart (on error only) ...", std::string(18, '<') + std::string(18, '>'));
      result = false;
      conn.reset();
      Sleep(kRestartPauseMs);
    }
  } catch (...) {
    WriteLog(Title(__LINE__), "UNKNOWN EXCEPTION!", 6);
    WriteBanner("Unknown exception: server loop!", std::string(36, '!'));
    return false;
  }
}
