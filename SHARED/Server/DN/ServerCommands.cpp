#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "Connection.h"
#include "DN/Conversion.h"
#include "DN/ServerSession.h"
#include "PluginOptions.h"
#include "ServerLimits.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "WrongPasswords.h"
#include "platform/interrupt.h"

namespace {

// The session's process-wide state.
bool s_closeConnectionOk = false;
bool s_lastWasServerAlive = false;
const std::string s_serverVersion = "3";

constexpr std::string_view kPassword = "quietharborlamp";

// What the server's operator should see at the default log priority: why a
// client was sent away.
constexpr int kOperator = 7;

using Clock = std::chrono::steady_clock;

std::string Title(int line, const char* function) { return ServerTitle("ServerSession", line, function); }

// The wrong passwords of the whole run of the server, by client address.
WrongPasswords& TheWrongPasswords() {
  static WrongPasswords wrongPasswords(WrongPasswordWait());
  return wrongPasswords;
}

// "2.5 s".
std::string Seconds(Clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, seconds < 10 ? "%.1f s" : "%.0f s", seconds);
  return text;
}

// Compares in time that depends on the password's length only, so that a
// client cannot learn it a byte at a time by timing the answers.
bool IsPassword(const std::string& line) {
  unsigned difference = line.size() == kPassword.size() ? 0u : 1u;
  for (std::size_t i = 0; i < kPassword.size(); ++i) {
    const unsigned char given = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
    difference |= given ^ static_cast<unsigned char>(kPassword[i]);
  }
  return difference == 0;
}

// The export commands and the conversion type of their job, in the order
// they are tried.
struct ExportCommand {
  std::string_view name;
  int type;
};
constexpr std::array<ExportCommand, 15> kExportCommands{{
    {"exportpdf", 1},
    {"exportpdfandoverset", 2},
    {"exportjpgs", 0},
    {"exportkvl", 3},
    {"exportkvr", 3},
    {"exportkvlandpdf", 4},
    {"exportkvrandpdf", 4},
    {"exportkvlandpdfandoverset", 5},
    {"exportkvrandpdfandoverset", 5},
    {"exportindd", 6},
    {"exportqxp", 6},
    {"exportinddandpdf", 7},
    {"exportqxpandpdf", 7},
    {"exportinddandpdfandoverset", 8},
    {"exportqxpandpdfandoverset", 8},
}};

bool RunExportJob(ct_Connection& conn, int type) {
  ct_Conversion conversion(&conn, type);
  return conversion.Run();
}

std::string TransferMode() {
  const PluginOptions& options = GlobalPluginOptions();
  if (!options.IsSocketTransferMode()) return "file";
  return options.IsSockXferCanCompress() ? "socket_can_compr" : "socket";
}

bool ExecuteCommand(ct_Connection& conn, const std::string& command) {
  if (command == "closeConnection") {
    s_closeConnectionOk = !conn.closeClient();
    return s_closeConnectionOk;
  }
  if (command == "haltServer") {
    if (!conn.writeLine("halt server", true, '\n')) return false;
    return !conn.haltServer();
  }
  if (command == "serveralive") return conn.writeLine("server alive v2", true, '\n');
  if (command == "get_server_version") return conn.writeLine(s_serverVersion, true, '\n');
  if (command == "get_transfer_mode") return conn.writeLine(TransferMode(), true, '\n');
  if (command == "quit") return execCmd(conn, "closeConnection");
  for (const ExportCommand& entry : kExportCommands) {
    if (command == entry.name) return RunExportJob(conn, entry.type);
  }
  conn.writeLine("Unknown command '" + command + "'.", true, '\n');
  return false;
}

}  // namespace

void WriteBanner(const std::string& text, const std::string& frame) {
  std::cerr << '\n' << frame << '\n' << text << '\n' << frame << "\n\n";
  std::cerr.flush();
}

bool execCmd(ct_Connection& conn, const std::string& command) {
  const bool done = ExecuteCommand(conn, command);
  WriteBanner("Command '" + command + "' " + (done ? "done" : "failed"), std::string(36, '-'));
  return done;
}

bool checkPassword(ct_Connection& conn) {
  const char* const function = "checkPassword";
  WrongPasswords& wrongPasswords = TheWrongPasswords();
  const std::uint32_t address = conn.PeerAddress();
  const Clock::duration waitLeft = wrongPasswords.WaitLeft(address, Clock::now());
  // Logging in takes one line; a client that does not send it soon is gone
  // or is holding the server.
  const auto sessionReadWait = conn.ReadWait();
  conn.SetReadWait(PasswordWait());
  const std::string line = conn.readLine(true, '\n');
  conn.SetReadWait(sessionReadWait);
  if (line.empty()) WriteLog(Title(__LINE__, function), "Warning: conn.readLine() returned EMPTY STRING!", 5);
  if (!conn.IsConnected()) {
    if (conn.TimedOut()) {
      WriteLog(Title(__LINE__, function),
               "Session ended: no password from " + conn.PeerText() + " within " + Seconds(PasswordWait()), kOperator);
    }
    WriteLog(Title(__LINE__, function), "Not connected to client!", 5);
    return false;
  }
  // A client that leaves without a word (a port probe, a load balancer's
  // plain check) tried no password.
  if (conn.PeerEnded()) {
    WriteLog(Title(__LINE__, function), "Session ended: " + conn.PeerText() + " sent no password", 5);
    conn.writeLine("Wrong password.", true, '\n');
    return false;
  }
  if (waitLeft > Clock::duration::zero()) {
    WriteLog(Title(__LINE__, function),
             "Password not checked: " + std::to_string(wrongPasswords.Failures(address)) +
                 " wrong passwords in a row from " + conn.PeerText() + "; the next is checked in " + Seconds(waitLeft),
             kOperator);
    conn.writeLine("Wrong password.", true, '\n');
    return false;
  }
  if (IsPassword(line)) {
    wrongPasswords.Succeeded(address);
    return conn.writeLine("password ok", true, '\n');
  }
  const Clock::duration wait = wrongPasswords.Failed(address, Clock::now());
  // A wrong line may be the password mistyped: only its length is logged.
  WriteLog(Title(__LINE__, function),
           "Password (wrong): (" + std::to_string(line.size()) + " bytes) from " + conn.PeerText() +
               (wait > Clock::duration::zero() ? "; the next is checked in " + Seconds(wait) : std::string()),
           kOperator);
  conn.writeLine("Wrong password.", true, '\n');
  return false;
}

bool commandLoopRun(ct_Connection& conn, bool& halt) {
  const char* const function = "commandLoopRun";
  const auto log = [function](int line, const std::string& text, int level) {
    WriteLog(Title(line, function), text, level);
  };
  s_closeConnectionOk = false;
  if (!conn.IsConnected()) {
    log(__LINE__, "Not connected to client!\t - BEFORE checkPassword() -", 4);
    return false;
  }
  if (!checkPassword(conn)) {
    log(__LINE__, "Password error (client loop)!", 4);
    conn.closeClient();
    return false;
  }
  if (!conn.IsConnected()) {
    log(__LINE__, "Not connected to client!\t - AFTER checkPassword() -", 4);
    return false;
  }
  // The session's waits for its commands, added up, are bounded: a client
  // that keeps the session open without working holds it only so long.
  const auto jobReadWait = conn.ReadWait();
  Clock::duration idleLeft = SessionIdleLimit();
  for (;;) {
    if (!conn.IsConnected()) {
      log(__LINE__, "Not connected to client!\t - BEFORE conn.readLine() -", 4);
      return false;
    }
    const Clock::time_point waitStart = Clock::now();
    conn.SetReadWait(std::chrono::ceil<std::chrono::milliseconds>(idleLeft));
    const std::string line = conn.readLine(true, '\n');
    conn.SetReadWait(jobReadWait);
    idleLeft = std::max(idleLeft - (Clock::now() - waitStart), Clock::duration::zero());
    // A connection that broke right after "serveralive" was a client
    // checking on the server: that session ended well.
    bool result = false;
    if (line.empty()) {
      log(__LINE__, "Warning: conn.readLine() returned EMPTY STRING!", 4);
      result = s_lastWasServerAlive;
    }
    if (!conn.IsConnected()) {
      if (conn.TimedOut()) {
        log(__LINE__,
            "Session ended: " + conn.PeerText() + " sent no command for " + Seconds(SessionIdleLimit()) +
                " in all (the idle limit)",
            kOperator);
      }
      log(__LINE__, "Not connected to client!\t - AFTER conn.readLine() -", 4);
      return result;
    }
    if (!execCmd(conn, line)) {
      log(__LINE__, "Error: execution failed for command: " + line, 7);
      if (conn.TimedOut()) {
        log(__LINE__,
            "Session ended: " + conn.PeerText() + " went silent or stopped reading during the command (waited " +
                Seconds(conn.ReadWait()) + " for a line, " + Seconds(SessionIdleLimit()) + " for a send)",
            kOperator);
      }
      conn.closeClient();
      return false;
    }
    s_lastWasServerAlive = line == "serveralive";
    if (line == "haltServer") {
      halt = true;
      log(__LINE__, "Halt server!", 5);
      std::cout << "Connection closed by peer.\n";
      std::cout.flush();
    }
    if (!conn.IsConnected()) {
      log(__LINE__, "Not connected to client!\t - AFTER execCmd() -", 4);
      return s_closeConnectionOk || halt;
    }
  }
}

bool clientLoopRun(ct_Connection& conn, bool& halt) {
  const char* const function = "clientLoopRun";
  const auto log = [function](int line, const std::string& text, int level) {
    WriteLog(Title(line, function), text, level);
  };
  bool allSessionsOk = true;
  while (conn.GetCurrentStatus() >= ct_Connection::ec_ServerUp) {
    // Asked to stop: no more clients are taken.
    if (xtplatform::InterruptRequested()) return halt;
    try {
      if (!conn.IsServerOk()) {
        log(__LINE__, "Server not ok!\t - BEFORE conn.waitForClient() -", 5);
        return false;
      }
      log(__LINE__, "BEFORE conn.waitForClient()", 2);
      const int waited = conn.waitForClient();
      log(__LINE__, "AFTER conn.waitForClient()", 2);
      if (xtplatform::InterruptRequested()) {
        if (waited == 0) conn.closeClient();
        return halt;
      }
      if (!conn.IsServerOk()) {
        log(__LINE__, "Server not ok!\t - AFTER conn.waitForClient() -", 5);
        return false;
      }
      if (waited != 0) {
        log(__LINE__, "Socket not ok (client loop)!", 5);
        return false;
      }
      log(__LINE__, "Client connected ...", 5);
      const bool sessionOk = commandLoopRun(conn, halt);
      allSessionsOk = allSessionsOk && sessionOk;
      log(__LINE__, std::string("Command loop finished: ") + (allSessionsOk ? "SUCCESS" : "ERROR"), 5);
    } catch (...) {
      log(__LINE__, "UNKNOWN EXCEPTION!", 6);
      WriteBanner("Unknown exception: commands loop!", std::string(36, '!'));
      // The client of the failed session must not wait for an answer that
      // never comes.
      if (conn.IsConnected()) conn.closeClient();
    }
  }
  log(__LINE__, "ct_Connection::ec_ServerUp > conn.GetCurrentStatus() is TRUE (client loop)!", 3);
  return halt;
}
