// The conversion server's entry from the idle action. It stands in a file of
// its own: tests build the plug-in around a scripted server in its place.
#include <csignal>
#include <memory>

#include "CnvTools/PathFunctions.h"
#include "Connection.h"
#include "ConversionBase.h"
#include "DN/ServerSession.h"
#include "ServerAccess.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/hooks.h"
#include "platform/interrupt.h"
#include "platform/win_system.h"

namespace {

// A restart waits this long first, so that a lasting failure (a port taken,
// accept failing) does not turn into a busy loop.
constexpr DWORD kRestartPauseMs = 1000;

std::string Title(int line) { return ServerTitle("ServerSession", line, "DoStartServer"); }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a request to stop";
  }
}

// What the operator should know before the first client: what shared-folder
// jobs may reach.
void LogSharedFolders() {
  const SharedFolders shared = SharedFolders::Configured();
  if (!shared.Confined()) {
    WriteLog(Title(__LINE__), "Shared-folder jobs may name any path (no shared folders are set)", 5);
    return;
  }
  for (const std::string& folder : shared.Folders()) {
    bool isFolder = false;
    const bool there = pathExists(folder, &isFolder) && isFolder;
    WriteLog(Title(__LINE__),
             std::string(there ? "Shared folder: " : "WARNING: the shared folder does not exist: ") + folder,
             there ? 5 : 7);
  }
}

}  // namespace

bool DoStartServer(std::uint16_t port, std::uint32_t address) {
  xtplatform::ServerReport& report = xtplatform::GetHooks().serverReport;
  try {
    ct_ConversionBase::RemoveAbandonedJobFolders();
    LogSharedFolders();
    bool result = true;
    bool halt = false;
    for (;;) {
      auto conn = std::make_unique<ct_Connection>();
      conn->startServer(port, address);
      if (!conn->IsServerOk()) {
        WriteLog(Title(__LINE__), "Server not ok!\t - AFTER conn.startServer() -", 5);
        report.startFailure = conn->StartFailure();
        return false;
      }
      report.startFailure.clear();
      report.listening = ListenPointText({address, conn->GetPort()});
      WriteLog(Title(__LINE__), "Server has been started ...", 7);
      try {
        const bool served = clientLoopRun(*conn, halt);
        result = result && served;
      } catch (...) {
        WriteLog(Title(__LINE__), "UNKNOWN EXCEPTION!", 6);
        WriteBanner("Unknown exception: client loop!", std::string(36, '!'));
        result = false;
      }
      report.listening.clear();
      if (const int signal = xtplatform::InterruptRequested()) {
        // The job in hand has ended and tidied up; the sockets close with
        // the connection, and the host is asked to quit as after a halt.
        conn.reset();
        WriteLog(Title(__LINE__), std::string("Server stopped on ") + SignalName(signal), 7);
        return true;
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
    report.listening.clear();
    WriteLog(Title(__LINE__), "UNKNOWN EXCEPTION!", 6);
    WriteBanner("Unknown exception: server loop!", std::string(36, '!'));
    return false;
  }
}
