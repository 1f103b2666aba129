// The host replacement running as a conversion server: xthost started with
// "--serve" on the real plug-in, in a process of its own, listening on a
// free loopback port, and clients that talk to it from the protocol alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "socket_peer.h"

namespace integration {

class ServerProcess {
 public:
  // Writes durno.ini (server mode, the port, `options` as further lines of
  // its [Server] section, `more` as further sections) and starts xthost with
  // `arguments` added. Needs DURNO_BUILD_DIR.
  ServerProcess(HostFixture& fixture, const std::string& options, const std::vector<std::string>& arguments = {},
                const std::string& more = "");
  // Kills a server that is still running.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short Port() const { return port_; }
  // A client connected to the server (its listening socket may come up a
  // while after the start); throws when none connects within 60 seconds.
  testing_support::SocketPeer Connect() const;
  // A client that has sent the password and read "password ok".
  testing_support::SocketPeer Session() const;
  // Sends "haltServer" on a new session and checks the answer.
  void Halt() const;
  // The exit status once the process ended, -1 when it did not end within
  // `wait` (it is then killed).
  int Wait(std::chrono::seconds wait = std::chrono::seconds(60));
  bool Running();

  std::string Journal() const { return ReadAll(folder_ / "journal.txt"); }
  std::string Errors() const { return ReadAll(folder_ / "stderr.txt"); }
  std::string Output() const { return ReadAll(folder_ / "stdout.txt"); }

 private:
  std::filesystem::path folder_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
  int status_ = -1;
};

// True when the server ends the connection within 20 seconds with nothing
// more sent (an orderly end or a reset).
bool ClosedByServer(testing_support::SocketPeer& client);

}  // namespace integration
