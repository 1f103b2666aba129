#include "native_sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/interrupt.h"

namespace xtplatform::netnative {

namespace {

int Fail(int& error) {
  error = WinsockError(errno);
  return -1;
}

int Interrupted(int& error) {
  error = WinsockError(EINTR);
  return -1;
}

// The socket's time limit for receiving or sending in milliseconds, -1 for
// none, as poll() takes it.
int TimeLimit(int fd, bool receive) {
  timeval limit{};
  socklen_t size = sizeof limit;
  if (::getsockopt(fd, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &limit, &size) != 0) return -1;
  if (limit.tv_sec == 0 && limit.tv_usec == 0) return -1;
  const long long milliseconds = static_cast<long long>(limit.tv_sec) * 1000 + (limit.tv_usec + 999) / 1000;
  return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

enum class Ready { Yes, TimedOut, Interrupted, Failed };

// Waits until `fd` is ready for `events`, the socket's own time limit passed,
// or an interrupt was requested. A signal that is not a request to stop
// only restarts the wait (with its whole limit: such signals are rare).
Ready WaitFor(int fd, short events, bool receive) {
  const int limit = TimeLimit(fd, receive);
  const int wake = InterruptWaitHandle();
  for (;;) {
    if (InterruptRequested()) return Ready::Interrupted;
    pollfd waits[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int count = ::poll(waits, wake >= 0 ? 2 : 1, limit);
    if (count > 0) {
      if (wake >= 0 && waits[1].revents != 0 && InterruptRequested()) return Ready::Interrupted;
      if (waits[0].revents != 0) return Ready::Yes;
      continue;
    }
    if (count == 0) return Ready::TimedOut;
    if (errno != EINTR) return Ready::Failed;
  }
}

// The error of a wait that did not end ready.
int NotReady(Ready ready, int& error) {
  switch (ready) {
    case Ready::TimedOut: error = WinsockError(EAGAIN); return -1;
    case Ready::Interrupted: return Interrupted(error);
    default: return Fail(error);
  }
}

bool WouldBlock(int errnoValue) { return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK; }

}  // namespace

int WinsockError(int errnoValue) {
  switch (errnoValue) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10060;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // A send to a peer that has reset: Windows reports the reset.
    case EPIPE:
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 10022;
  }
}

int Socket(int family, int type, int protocol, int& error) {
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? Fail(error) : fd;
}

int BindIPv4(int fd, std::uint32_t address, std::uint16_t port, int& error) {
  if (SetReuseAddress(fd, true, error) != 0) return -1;
  sockaddr_in name{};
  name.sin_family = AF_INET;
  name.sin_port = port;
  name.sin_addr.s_addr = address;
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0 ? 0 : Fail(error);
}

int Listen(int fd, int backlog, int& error) {
  // The listener never blocks in accept: a connection that the poll saw
  // may be gone by then, and the wait belongs to the poll.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(error);
  return ::listen(fd, backlog) == 0 ? 0 : Fail(error);
}

int Accept(int fd, std::uint32_t& address, std::uint16_t& port, int& error) {
  for (;;) {
    if (InterruptRequested()) return Interrupted(error);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client >= 0) {
      address = peer.sin_family == AF_INET ? peer.sin_addr.s_addr : 0;
      port = peer.sin_family == AF_INET ? peer.sin_port : 0;
      return client;
    }
    // A connection that was reset while it waited is no client.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (!WouldBlock(errno)) return Fail(error);
    const Ready ready = WaitFor(fd, POLLIN, true);
    if (ready != Ready::Yes) return NotReady(ready, error);
  }
}

long Receive(int fd, void* buffer, std::size_t length, bool peek, bool waitAll, int& error) {
  auto* bytes = static_cast<char*>(buffer);
  const int flags = (peek ? MSG_PEEK : 0) | MSG_DONTWAIT;
  std::size_t got = 0;
  for (;;) {
    if (InterruptRequested()) return Interrupted(error);
    const ssize_t count = ::recv(fd, bytes + got, length - got, flags);
    if (count > 0) {
      got += static_cast<std::size_t>(count);
      if (!waitAll || peek || got == length) return static_cast<long>(got);
      continue;
    }
    if (count == 0 || length == 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (!WouldBlock(errno)) return Fail(error);
    const Ready ready = WaitFor(fd, POLLIN, true);
    // What arrived before the limit passed is the result.
    if (ready == Ready::TimedOut && got > 0) return static_cast<long>(got);
    if (ready != Ready::Yes) return NotReady(ready, error);
  }
}

long Send(int fd, const void* buffer, std::size_t length, int& error) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t sent = 0;
  do {
    if (InterruptRequested()) return Interrupted(error);
    const ssize_t put = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put >= 0) {
      sent += static_cast<std::size_t>(put);
      continue;
    }
    if (errno == EINTR) continue;
    if (!WouldBlock(errno)) return Fail(error);
    // The time limit is for a wait in which nothing goes out.
    const Ready ready = WaitFor(fd, POLLOUT, false);
    if (ready != Ready::Yes) return NotReady(ready, error);
  } while (sent < length);
  return static_cast<long>(sent);
}

int Shutdown(int fd, int how, int& error) {
  const int native = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, native) == 0 ? 0 : Fail(error);
}

int Close(int fd, int& error) {
  // The descriptor is released even when a signal interrupts the close, so
  // it is never closed twice.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return Fail(error);
}

int SetTimeout(int fd, bool receive, std::uint32_t milliseconds, int& error) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
  limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  const int option = receive ? SO_RCVTIMEO : SO_SNDTIMEO;
  return ::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) == 0 ? 0 : Fail(error);
}

int SetReuseAddress(int fd, bool on, int& error) {
  const int value = on ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : Fail(error);
}

int SetSendBuffer(int fd, int bytes, int& error) {
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 ? 0 : Fail(error);
}

int SetNoDelay(int fd, bool on, int& error) {
  const int value = on ? 1 : 0;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : Fail(error);
}

}  // namespace xtplatform::netnative
