// The other end of a socket for tests of the socket layer and the server:
// plain POSIX calls, never the platform layer, so that faults injected into
// the code under test do not reach it. Every receive gives up after 10
// seconds, so that a broken test ends instead of hanging.
//
// This header names no POSIX socket type: a test that includes it may also
// include the platform's Winsock header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

class SocketPeer {
 public:
  // A client connected to 127.0.0.1:port (the listener's backlog completes
  // the connection before it is accepted).
  static SocketPeer Connect(unsigned short port);
  // A connected pair of stream sockets: this end, and the other end's
  // descriptor for the code under test, which then owns it.
  static std::pair<SocketPeer, int> Pair();

  explicit SocketPeer(int fd);
  SocketPeer(SocketPeer&& other) noexcept;
  SocketPeer& operator=(SocketPeer&& other) noexcept;
  ~SocketPeer();

  int Fd() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it from now on.
  int Release();
  bool Send(std::string_view bytes);
  // Sends one byte at a time, each in a segment of its own.
  bool SendByteByByte(std::string_view bytes);
  // One receive of at most `max` bytes: "" when the peer closed, failed or
  // nothing came in time.
  std::string ReceiveSome(std::size_t max);
  // Exactly `count` bytes, or fewer when the stream ends first.
  std::string Receive(std::size_t count);
  // Up to and without the next line feed.
  std::string ReceiveLine();
  std::string ReceiveUntilClosed();
  // True when nothing is waiting to be read, and the peer has not closed.
  bool NothingPending();
  void ShutdownWrite();
  // Closes with a reset instead of an orderly end.
  void Reset();
  void Close();

 private:
  int fd_ = -1;
  std::string pending_;
};

// A port on 127.0.0.1 that nothing listens on just now.
unsigned short FreeLoopbackPort();

}  // namespace testing_support
