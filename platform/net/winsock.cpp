/*
 * Implements the Winsock calls on top of the netnative functions. Each call first asks the hooks'
 * network faults for an injected failure, then checks the Winsock-level arguments, then calls the
 * native side. Every call leaves the calling thread's last socket error set: the error number on
 * failure, 0 on success. A process-wide count of WSAStartup calls not yet matched by WSACleanup
 * gates socket(). The byte-order helpers place bytes explicitly, so they give the same result on
 * any host byte order.
 */
#include "platform/winsock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "native_sockets.h"
#include "platform/hooks.h"

namespace {

// The layer's per-thread state lives in the static TLS block even where the
// layer is part of a library that is loaded later (the plug-in, the
// container library): so no thread's block is made on demand, which the leak
// checker of the sanitizer builds may misread when it scans a thread.
#define XT_STATIC_TLS __attribute__((tls_model("initial-exec")))

// Written by every call in this file and read back by WSAGetLastError.
thread_local XT_STATIC_TLS int lastSocketError = 0;
// Successful WSAStartup calls not yet matched by WSACleanup.
std::atomic<int> startups{0};

// SOCKET_ERROR is -1, which also equals INVALID_SOCKET (~0), so socket() and accept() can fail
// through this helper too.
int FailWith(int error) {
  lastSocketError = error;
  return SOCKET_ERROR;
}

// Counts the call and answers an injected failure's error, or 0.
int InjectedError(xtplatform::NetOp op) { return xtplatform::GetHooks().net.Take(op).error; }

// Zero is a valid length; only negative lengths fail.
bool ValidLength(int length) { return length >= 0; }

}  // namespace

// An injected error is returned and stored without counting a startup, so no WSACleanup is owed
// for it.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (const int injected = InjectedError(xtplatform::NetOp::Startup)) {
    lastSocketError = injected;
    return injected;
  }
  // The low byte is the major version and the high byte the minor. MAKEWORD(1,1) is 0x0101 and is
  // accepted; 1.0 and 0.x are refused.
  const int major = versionRequested & 0xff;
  const int minor = versionRequested >> 8;
  if (major < 1 || (major == 1 && minor < 1)) {
    lastSocketError = WSAVERNOTSUPPORTED;
    return WSAVERNOTSUPPORTED;
  }
  if (data) {
    std::memset(data, 0, sizeof *data);
    // A request above 2.2, for example 3.0, is answered with 2.2. Any lower accepted request is
    // echoed back unchanged.
    const bool aboveHighest = major > 2 || (major == 2 && minor > 2);
    data->wVersion = aboveHighest ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "Winsock over POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = std::numeric_limits<unsigned short>::max();
  }
  ++startups;
  lastSocketError = 0;
  return 0;
}

// The count is decremented only while it is positive. On a lost race, compare_exchange_weak
// reloads `count` and the check runs again, so concurrent cleanups never drive the count below
// zero.
int WSACleanup() {
  int count = startups.load();
  do {
    if (count <= 0) return FailWith(WSANOTINITIALISED);
  } while (!startups.compare_exchange_weak(count, count - 1));
  lastSocketError = 0;
  return 0;
}

int WSAGetLastError() { return lastSocketError; }
void WSASetLastError(int error) { lastSocketError = error; }

SOCKET socket(int af, int type, int protocol) {
  if (const int injected = InjectedError(xtplatform::NetOp::Socket)) return FailWith(injected);
  // The started check comes after the injected fault, so a fault is reported even before
  // WSAStartup.
  if (startups.load() <= 0) return FailWith(WSANOTINITIALISED);
  int error = 0;
  const int fd = xtplatform::netnative::Socket(af, type, protocol, error);
  if (fd < 0) return FailWith(error);
  lastSocketError = 0;
  return fd;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
  if (const int injected = InjectedError(xtplatform::NetOp::Bind)) return FailWith(injected);
  // The name must cover a whole sockaddr_in (16 bytes). It is copied into a local first, so the
  // caller's buffer is never read as a sockaddr_in directly.
  if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return FailWith(WSAEFAULT);
  sockaddr_in address;
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET) return FailWith(WSAEAFNOSUPPORT);
  int error = 0;
  // Address and port are passed on still in network order.
  if (xtplatform::netnative::BindIPv4(s, address.sin_addr.s_addr, address.sin_port, error) != 0) return FailWith(error);
  lastSocketError = 0;
  return 0;
}

int listen(SOCKET s, int backlog) {
  if (const int injected = InjectedError(xtplatform::NetOp::Listen)) return FailWith(injected);
  int error = 0;
  if (xtplatform::netnative::Listen(s, backlog, error) != 0) return FailWith(error);
  lastSocketError = 0;
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
  if (const int injected = InjectedError(xtplatform::NetOp::Accept)) return FailWith(injected);
  // The output buffer is checked before accepting, so a bad length fails without taking a
  // connection off the queue.
  if (address && (!addressLength || *addressLength < static_cast<int>(sizeof(sockaddr_in)))) return FailWith(WSAEFAULT);
  std::uint32_t peerAddress = 0;
  std::uint16_t peerPort = 0;
  int error = 0;
  const int client = xtplatform::netnative::Accept(s, peerAddress, peerPort, error);
  if (client < 0) return FailWith(error);
  // `addressLength` is written only when `address` is given. Value-initialising `peer` leaves
  // sin_zero zeroed.
  if (address) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = peerPort;
    peer.sin_addr.s_addr = peerAddress;
    std::memcpy(address, &peer, sizeof peer);
    *addressLength = sizeof peer;
  }
  lastSocketError = 0;
  return client;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  // A fault may carry an error or a byte cap (`maxBytes`). A nonzero cap shortens the request:
  // length 100 with maxBytes 10 asks for at most 10 bytes.
  const auto fault = xtplatform::GetHooks().net.Take(xtplatform::NetOp::Recv);
  if (fault.error) return FailWith(fault.error);
  if (!ValidLength(length) || (!buffer && length > 0)) return FailWith(WSAEFAULT);
  // Only MSG_PEEK and MSG_WAITALL are accepted; any other bit fails the call.
  if ((flags & ~(MSG_PEEK | MSG_WAITALL)) != 0) return FailWith(WSAEOPNOTSUPP);
  std::size_t wanted = static_cast<std::size_t>(length);
  if (fault.maxBytes && fault.maxBytes < wanted) wanted = fault.maxBytes;
  int error = 0;
  const long got =
      xtplatform::netnative::Receive(s, buffer, wanted, (flags & MSG_PEEK) != 0, (flags & MSG_WAITALL) != 0, error);
  if (got < 0) return FailWith(error);
  lastSocketError = 0;
  // `got` never exceeds `wanted`, which is at most `length`, so the result fits in an int.
  return static_cast<int>(got);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  const auto fault = xtplatform::GetHooks().net.Take(xtplatform::NetOp::Send);
  if (fault.error) return FailWith(fault.error);
  if (!ValidLength(length) || (!buffer && length > 0)) return FailWith(WSAEFAULT);
  // Send accepts no flags at all.
  if (flags != 0) return FailWith(WSAEOPNOTSUPP);
  std::size_t wanted = static_cast<std::size_t>(length);
  // A capped send returns fewer bytes than `length` even though it succeeded.
  if (fault.maxBytes && fault.maxBytes < wanted) wanted = fault.maxBytes;
  int error = 0;
  const long sent = xtplatform::netnative::Send(s, buffer, wanted, error);
  if (sent < 0) return FailWith(error);
  lastSocketError = 0;
  return static_cast<int>(sent);
}

int shutdown(SOCKET s, int how) {
  if (const int injected = InjectedError(xtplatform::NetOp::Shutdown)) return FailWith(injected);
  // Only 0 to 2 are accepted; netnative::Shutdown maps them to SHUT_RD, SHUT_WR and SHUT_RDWR.
  if (how < SD_RECEIVE || how > SD_BOTH) return FailWith(WSAEINVAL);
  int error = 0;
  if (xtplatform::netnative::Shutdown(s, how, error) != 0) return FailWith(error);
  lastSocketError = 0;
  return 0;
}

int closesocket(SOCKET s) {
  if (const int injected = InjectedError(xtplatform::NetOp::Close)) return FailWith(injected);
  // Negative descriptors, including INVALID_SOCKET, fail here before any close is attempted.
  if (s < 0) return FailWith(WSAENOTSOCK);
  int error = 0;
  if (xtplatform::netnative::Close(s, error) != 0) return FailWith(error);
  lastSocketError = 0;
  return 0;
}

int setsockopt(SOCKET s, int level, int option, const char* value, int valueLength) {
  int error = 0;
  int result = 0;
  // TCP_NODELAY is handled ahead of the level check because its level is IPPROTO_TCP, not
  // SOL_SOCKET. Any nonzero BOOL turns it on.
  if (level == IPPROTO_TCP && option == TCP_NODELAY) {
    if (!value || valueLength < static_cast<int>(sizeof(BOOL))) return FailWith(WSAEFAULT);
    BOOL on = FALSE;
    std::memcpy(&on, value, sizeof on);
    if (xtplatform::netnative::SetNoDelay(s, on != FALSE, error) != 0) return FailWith(error);
    lastSocketError = 0;
    return 0;
  }
  if (level != SOL_SOCKET) return FailWith(WSAENOPROTOOPT);
  switch (option) {
    case SO_RCVTIMEO:
    case SO_SNDTIMEO: {
      // The value is a DWORD of milliseconds, where 0 means no limit. SetTimeout splits 2500 into
      // 2 seconds and 500000 microseconds.
      if (!value || valueLength < static_cast<int>(sizeof(DWORD))) return FailWith(WSAEFAULT);
      DWORD milliseconds = 0;
      std::memcpy(&milliseconds, value, sizeof milliseconds);
      result = xtplatform::netnative::SetTimeout(s, option == SO_RCVTIMEO, milliseconds, error);
      break;
    }
    case SO_SNDBUF: {
      if (!value || valueLength < static_cast<int>(sizeof(int))) return FailWith(WSAEFAULT);
      int bytes = 0;
      std::memcpy(&bytes, value, sizeof bytes);
      // A negative buffer size is refused before it reaches the system.
      if (bytes < 0) return FailWith(WSAEINVAL);
      result = xtplatform::netnative::SetSendBuffer(s, bytes, error);
      break;
    }
    case SO_REUSEADDR: {
      if (!value || valueLength < static_cast<int>(sizeof(BOOL))) return FailWith(WSAEFAULT);
      BOOL on = FALSE;
      std::memcpy(&on, value, sizeof on);
      result = xtplatform::netnative::SetReuseAddress(s, on != FALSE, error);
      break;
    }
    default: return FailWith(WSAENOPROTOOPT);
  }
  if (result != 0) return FailWith(error);
  lastSocketError = 0;
  return 0;
}

// The high byte is always stored first: 0x1234 becomes the memory bytes 0x12, 0x34 whatever the
// host order.
unsigned short htons(unsigned short value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  unsigned short network = 0;
  std::memcpy(&network, bytes, sizeof network);
  return network;
}

// The first memory byte is read as the high byte, reversing htons.
unsigned short ntohs(unsigned short value) {
  unsigned char bytes[2];
  std::memcpy(bytes, &value, sizeof bytes);
  return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t htonl(std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  std::uint32_t network = 0;
  std::memcpy(&network, bytes, sizeof network);
  return network;
}

std::uint32_t ntohl(std::uint32_t value) {
  unsigned char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

char* inet_ntoa(in_addr address) {
  thread_local XT_STATIC_TLS char text[16];
  unsigned char bytes[4];
  std::memcpy(bytes, &address.s_addr, sizeof bytes);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}
