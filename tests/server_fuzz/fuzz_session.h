// Internal to the server's fuzz targets: a connection whose client is the far
// end of a socket pair, fed with an input from a thread of its own, and a
// private folder for the files the server receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "Connection.h"

namespace server_fuzz {

class FedConnection {
 public:
  // The client sends `input`, then ends its side (keeping it open for the
  // server's replies). With `listening`, the connection also listens on a
  // free loopback port first, as a server whose client was accepted does
  // (the session's loop wants a server that is up).
  explicit FedConnection(std::string_view input, bool listening = false);
  ~FedConnection();
  FedConnection(const FedConnection&) = delete;
  FedConnection& operator=(const FedConnection&) = delete;

  ct_Connection& Conn() { return *conn_; }
  // Reads and drops the replies waiting at the client's end.
  void DropReplies();

 private:
  int client_ = -1;
  std::unique_ptr<ct_Connection> conn_;
  std::thread writer_;
};

// The targets' private folder is this drive: made once per process and
// removed when it ends, it is the process's temporary folder too.
inline constexpr char kWorkDrive = 'W';
// The Windows path of the folder ("W:"), and of a file in it.
std::string WorkFolder();
std::string WorkPath(const char* name);
// Writes a file there; answers its Windows path.
std::string WriteWorkFile(const char* name, const std::string& bytes);
// Removes a file the server left there (a received one).
void RemoveWorkFile(const std::string& windowsPath);
// The blocks a sender of the server puts on the wire for `bytes`.
std::string SentBlocks(const std::string& bytes, bool compressed);

}  // namespace server_fuzz
