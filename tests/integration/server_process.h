// The host replacement running as a conversion server: xthost started with
// "--serve" on the real plug-in, in a process of its own, listening on a
// free loopback port, and clients that talk to it from the protocol alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "socket_peer.h"

namespace integration {

class ServerProcess {
 public:
  // Writes durno.ini (server mode, the port, `options` as further lines of
  // its [Server] section, `more` as further sections) and starts xthost with
  // `arguments` added. Needs DURNO_BUILD_DIR. A `fileSizeLimit` above 0
  // holds every file the process writes to that many bytes (the system ends
  // a process that writes beyond it); its standard error stream, which would
  // soon pass it, then goes nowhere.
  ServerProcess(HostFixture& fixture, const std::string& options, const std::vector<std::string>& arguments = {},
                const std::string& more = "", std::uint64_t fileSizeLimit = 0);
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
  // Sends `signal` to the process.
  void Signal(int signal) const;

  std::string Journal() const { return ReadAll(folder_ / "journal.txt"); }
  std::string Errors() const { return ReadAll(folder_ / "stderr.txt"); }
  std::string Output() const { return ReadAll(folder_ / "stdout.txt"); }

 private:
  std::filesystem::path folder_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The client's side of a socket job's transfers, from the protocol alone.
// Sends a file: "file_transfer_start", its name, `size` as the size line,
// the block bytes `wire` as they stand, the hash line; the server's answers
// in order, up to the first that is not the one expected.
std::vector<std::string> Upload(testing_support::SocketPeer& client, const std::string& name, const std::string& wire,
                                const std::string& size);
// Asks for result files until the server says "no_more_files" (answered)
// or ends the exchange: the files by name, and the server's last line.
std::map<std::string, std::string> DownloadAll(testing_support::SocketPeer& client, std::string& last);

// True when the server ends the connection within 20 seconds with nothing
// more sent (an orderly end or a reset); the client is then closed too.
bool ClosedByServer(testing_support::SocketPeer& client);

}  // namespace integration
