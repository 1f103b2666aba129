// Internal to the platform layer: the POSIX side of the Winsock calls, kept
// apart from winsock.h, whose names are POSIX's own. Every call retries when
// a signal interrupts it and reports a failure as -1 with the Winsock error
// number in `error`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xtplatform::netnative {

// The Winsock error number of an errno value. A blocking socket reports
// EAGAIN only when its time limit passed, which Winsock calls WSAETIMEDOUT.
int WinsockError(int errnoValue);

int Socket(int family, int type, int protocol, int& error);
// Address and port in network byte order. The port may be bound again at
// once after an earlier listener closed (SO_REUSEADDR), as Windows allows.
int BindIPv4(int fd, std::uint32_t address, std::uint16_t port, int& error);
int Listen(int fd, int backlog, int& error);
// The peer's address and port in network byte order.
int Accept(int fd, std::uint32_t& address, std::uint16_t& port, int& error);
long Receive(int fd, void* buffer, std::size_t length, bool peek, bool waitAll, int& error);
// Loops until every byte went out; never raises SIGPIPE.
long Send(int fd, const void* buffer, std::size_t length, int& error);
// `how`: 0 receiving side, 1 sending side, 2 both.
int Shutdown(int fd, int how, int& error);
int Close(int fd, int& error);
// 0 milliseconds: wait without limit.
int SetTimeout(int fd, bool receive, std::uint32_t milliseconds, int& error);
int SetReuseAddress(int fd, bool on, int& error);
int SetNoDelay(int fd, bool on, int& error);

}  // namespace xtplatform::netnative
