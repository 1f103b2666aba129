#include "fuzz_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/hooks.h"
#include "platform/paths.h"

namespace server_fuzz {

namespace {

// Inputs are small: a client that stops sending must not hold an input long,
// and an upload past a mebibyte only shows the same limit again. Jobs reach
// only the targets' folder: shared-folder jobs are confined to it, and job
// folders are made in it.
void Prepare() {
  static const bool prepared = [] {
    auto& hooks = xtplatform::GetHooks();
    hooks.serverLimits.uploadBytes = 1 << 20;
    hooks.serverLimits.readWaitMs = 2000;
    hooks.serverLimits.idleMs = 2000;
    hooks.serverLimits.passwordWaitMs = 2000;
    hooks.serverLimits.drainMs = 5;
    hooks.serverAccess.sharedFolders = {std::string(1, kWorkDrive) + ":\\"};
    return true;
  }();
  (void)prepared;
}

const char* TempRoot() {
  const char* temp = std::getenv("TMPDIR");
  return temp && *temp ? temp : "/tmp";
}

// Without a private folder there is nowhere safe for received files, so the
// process stops. The folder is drive W: from now on, and the temporary
// folder of the process.
struct Folder {
  Folder() : native(std::string(TempRoot()) + "/server-fuzz-XXXXXX") {
    if (mkdtemp(native.data()) == nullptr) {
      std::perror("server fuzz: cannot make a temporary folder");
      std::abort();
    }
    const char* const drives = std::getenv("XT_DRIVES");
    const std::string map =
        std::string(1, kWorkDrive) + "=" + native + (drives && *drives ? ";" + std::string(drives) : "");
    setenv("XT_DRIVES", map.c_str(), 1);
    setenv("TMPDIR", native.c_str(), 1);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(native, ignored);
  }
  std::string native;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

// 127.0.0.1 in network byte order.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A port of 127.0.0.1 that nothing listens on just now.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = kLoopback;
  socklen_t length = sizeof address;
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0) ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

FedConnection::FedConnection(std::string_view input, bool listening) {
  Prepare();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::perror("server fuzz: socketpair");
    std::abort();
  }
  client_ = fds[0];
  conn_ = std::make_unique<ct_Connection>();
  // Another process may take the free port first: a few tries.
  for (int attempt = 0; listening && attempt < 20 && !conn_->IsServerOk(); ++attempt) {
    if (const std::uint16_t port = FreeLoopbackPort()) conn_->startServer(port, kLoopback);
  }
  conn_->AttachClient(fds[1]);
  // Most inputs fit the pair's buffer at once; a thread takes the rest of a
  // longer one while the server reads.
  std::size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t put = ::send(client_, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  if (sent == input.size()) {
    ::shutdown(client_, SHUT_WR);
    return;
  }
  writer_ = std::thread([fd = client_, rest = input.substr(sent)] {
    SendAll(fd, rest);
    ::shutdown(fd, SHUT_WR);
  });
}

FedConnection::~FedConnection() {
  // The server's end goes first, so that a writer still sending gets an
  // error and ends.
  conn_.reset();
  if (writer_.joinable()) writer_.join();
  ::close(client_);
}

void FedConnection::DropReplies() {
  char buffer[65536];
  while (::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

std::string WorkFolder() {
  TheFolder();
  return std::string(1, kWorkDrive) + ":";
}

std::string WorkPath(const char* name) { return WorkFolder() + "\\" + name; }

std::string WriteWorkFile(const char* name, const std::string& bytes) {
  std::ofstream(TheFolder().native + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  return WorkPath(name);
}

void RemoveWorkFile(const std::string& windowsPath) {
  if (const auto native = xtplatform::ToNativePath(windowsPath)) {
    std::error_code ignored;
    std::filesystem::remove(*native, ignored);
  }
}

std::string SentBlocks(const std::string& bytes, bool compressed) {
  const std::string path = WriteWorkFile("seed-source.bin", bytes);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  std::string wire;
  std::thread reader([fd = fds[0], &wire] {
    char block[31944];
    for (;;) {
      std::size_t got = 0;
      while (got < sizeof block) {
        const ssize_t n = ::recv(fd, block + got, sizeof block - got, 0);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
      }
      wire.append(block, sizeof block);
      if (block[0] & 0x02) return;
    }
  });
  {
    ct_Connection conn;
    conn.AttachClient(fds[1]);
    compressed ? conn.SendFileDataCompressed(path, 1) : conn.SendFileData(path);
  }
  reader.join();
  ::close(fds[0]);
  RemoveWorkFile(path);
  return wire;
}

}  // namespace server_fuzz
