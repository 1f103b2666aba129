// Internal to the platform layer: the POSIX side of the Winsock calls, kept
// apart from winsock.h, whose names are POSIX's own. A failure is -1 with the
// Winsock error number in `error`. Accept, Receive and Send wait in poll()
// beside the interrupt handle (interrupt.h): a signal that is no request to
// stop only restarts the wait, while a pending request fails the call with
// WSAEINTR, before it waits as well as during the wait. The time limits set
// with SetTimeout bound each wait.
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
// Makes the socket a listener that Accept waits on.
int Listen(int fd, int backlog, int& error);
// The peer's address and port in network byte order.
int Accept(int fd, std::uint32_t& address, std::uint16_t& port, int& error);
long Receive(int fd, void* buffer, std::size_t length, bool peek, bool waitAll, int& error);
// Loops until every byte went out; never raises SIGPIPE. The send time limit
// ends a wait in which nothing went out.
long Send(int fd, const void* buffer, std::size_t length, int& error);
// `how`: 0 receiving side, 1 sending side, 2 both.
int Shutdown(int fd, int how, int& error);
int Close(int fd, int& error);
// 0 milliseconds: wait without limit.
int SetTimeout(int fd, bool receive, std::uint32_t milliseconds, int& error);
int SetReuseAddress(int fd, bool on, int& error);
int SetSendBuffer(int fd, int bytes, int& error);
int SetNoDelay(int fd, bool on, int& error);

}  // namespace xtplatform::netnative
