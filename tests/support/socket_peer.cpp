/*
 * Gives tests a raw POSIX socket end, made by Connect (TCP to loopback) or Pair (a Unix socket
 * pair), that owns its descriptor and can only be moved. ReceiveLine reads ahead into pending_.
 * ReceiveSome and ReceiveUntilClosed serve pending_ before calling recv again, so bytes read past
 * a line feed are never lost. Every receive ends on close, error or the 10-second timeout by
 * giving back what it has.
 */
#include "socket_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

namespace {

void LimitReceives(int fd) {
  timeval limit{10, 0};
  // After 10 seconds recv fails with a timeout error, and the receive methods treat that like a
  // close.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

SocketPeer SocketPeer::Connect(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  const int on = 1;
  // No delay: each small send leaves at once, which SendByteByByte relies on.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  LimitReceives(fd);
  return SocketPeer(fd);
}

std::pair<SocketPeer, int> SocketPeer::Pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair failed");
  // Only this end gets the receive limit; the returned descriptor is left as made.
  LimitReceives(fds[0]);
  return {SocketPeer(fds[0]), fds[1]};
}

SocketPeer::SocketPeer(int fd) : fd_(fd) {}

SocketPeer::SocketPeer(SocketPeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

SocketPeer& SocketPeer::operator=(SocketPeer&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

SocketPeer::~SocketPeer() { Close(); }

bool SocketPeer::Send(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer give false here instead of SIGPIPE. Short sends continue
    // from where they stopped, and EINTR retries.
    const ssize_t put = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

bool SocketPeer::SendByteByByte(std::string_view bytes) {
  for (const char byte : bytes) {
    if (!Send(std::string_view(&byte, 1))) return false;
    // Let the byte leave on its own before the next one is written.
    ::usleep(1000);
  }
  return true;
}

std::string SocketPeer::ReceiveSome(std::size_t max) {
  // Bytes read ahead by ReceiveLine are handed out first, up to max.
  if (!pending_.empty()) {
    std::string some = pending_.substr(0, max);
    pending_.erase(0, some.size());
    return some;
  }
  std::string buffer(max, '\0');
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    // Close (0), timeout and other errors all give "".
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
  }
}

std::string SocketPeer::Receive(std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::string some = ReceiveSome(count - bytes.size());
    // An empty piece means close, failure or timeout, so fewer than count bytes come back.
    if (some.empty()) break;
    bytes += some;
  }
  return bytes;
}

std::string SocketPeer::ReceiveLine() {
  std::string line;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // A missing line feed is waited for in 64 KiB reads. On close, failure or timeout the rest is
    // returned without one, possibly empty.
    std::string buffer(65536, '\0');
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      line = std::move(pending_);
      pending_.clear();
      return line;
    }
    pending_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::string SocketPeer::ReceiveUntilClosed() {
  // Bytes read ahead come first; then pieces are added until a receive gives "", which a timeout
  // also does.
  std::string bytes = std::move(pending_);
  pending_.clear();
  for (;;) {
    const std::string some = ReceiveSome(65536);
    if (some.empty()) return bytes;
    bytes += some;
  }
}

bool SocketPeer::NothingPending() {
  if (!pending_.empty()) return false;
  pollfd waiting{fd_, POLLIN, 0};
  // poll with a zero timeout does not wait. A closed peer makes the socket readable, so the result
  // is then false.
  return ::poll(&waiting, 1, 0) == 0;
}

int SocketPeer::Release() { return std::exchange(fd_, -1); }

void SocketPeer::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

void SocketPeer::Reset() {
  const linger abort{1, 0};
  // Linger on with a zero time makes close send a reset.
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

void SocketPeer::Close() {
  // Safe to call again: fd_ is -1 after the first call.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

unsigned short FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose; getsockname reads the chosen port before the socket is closed.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testing_support
