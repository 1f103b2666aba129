// The Winsock calls over POSIX sockets: library start and stop, listeners,
// error numbers, time limits, interrupted calls and injected faults. The far
// ends are plain POSIX sockets (SocketPeer).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/hooks.h"
#include "platform/interrupt.h"
#include "platform/winsock.h"
#include "socket_peer.h"

namespace {

using testing_support::SocketPeer;

// Starts the library for one test and stops it again.
class SocketsTest : public testing::Test {
 protected:
  // Hooks are reset before startup, so faults armed by an earlier test cannot fail WSAStartup; the
  // destructor balances the startup with exactly one cleanup.
  SocketsTest() {
    xtplatform::GetHooks().Reset();
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  }
  ~SocketsTest() override {
    EXPECT_EQ(WSACleanup(), 0);
    xtplatform::GetHooks().Reset();
  }

  // A listener on a free port of every local address.
  SOCKET Listen(unsigned short& port) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(listener, INVALID_SOCKET);
    // The port comes from FreeLoopbackPort, and the socket is bound on INADDR_ANY so that it
    // listens on every local address.
    port = testing_support::FreeLoopbackPort();
    EXPECT_EQ(BindTo(listener, port), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    return listener;
  }

  // Binds to the given port on every local address, with the port in network order, and returns
  // bind's result for the test to check.
  static int BindTo(SOCKET s, unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    return bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
};

TEST(PlatformSocketsLibrary, StartsAndStopsInPairsAndRefusesOldVersions) {
  xtplatform::GetHooks().Reset();
  // Before any startup, both cleanup and socket fail with WSANOTINITIALISED.
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  // Version 1.0 is refused, 1.1 is granted as asked, and a request for 3.0 is granted as 2.2, the
  // highest version.
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  // The two successful startups need two cleanups: sockets still work after the first cleanup, and
  // a third cleanup fails.
  EXPECT_EQ(WSACleanup(), 0);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);

  // A startup that fails is not counted, so the cleanup that follows has nothing to stop.
  xtplatform::GetHooks().net.FailNext(xtplatform::NetOp::Startup, 1, WSASYSNOTREADY);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), WSASYSNOTREADY);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  xtplatform::GetHooks().Reset();
}

TEST_F(SocketsTest, AcceptsAClientAndNamesItsAddress) {
  unsigned short port = 0;
  const SOCKET listener = Listen(port);
  SocketPeer client = SocketPeer::Connect(port);
  sockaddr_in peer{};
  int peerLength = sizeof peer;
  const SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
  ASSERT_NE(accepted, INVALID_SOCKET);
  // accept fills in the client's loopback address and the port it was given, which is never 0.
  EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
  EXPECT_NE(ntohs(peer.sin_port), 0);

  ASSERT_TRUE(client.Send("ping"));
  char buffer[16] = {};
  EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 4);
  EXPECT_STREQ(buffer, "ping");
  EXPECT_EQ(send(accepted, "pong", 4, 0), 4);
  EXPECT_EQ(client.Receive(4), "pong");
  client.Close();
  // Once the client closes, recv returns 0.
  EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(closesocket(accepted), 0);
  EXPECT_EQ(closesocket(listener), 0);
  // Closing the same socket twice fails with WSAEBADF.
  EXPECT_EQ(closesocket(listener), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEBADF);
}

TEST_F(SocketsTest, APortInUseIsRefusedAndAClosedListenersPortIsFreeAtOnce) {
  unsigned short port = 0;
  const SOCKET first = Listen(port);
  const SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // A second socket cannot bind a port that a listener already holds.
  EXPECT_EQ(BindTo(second, port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(closesocket(second), 0);

  // The server closes its side first, so its end of the connection lingers;
  // the port can still be listened on again at once.
  SocketPeer client = SocketPeer::Connect(port);
  const SOCKET accepted = accept(first, nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  EXPECT_EQ(closesocket(accepted), 0);
  // The client sees the end of the stream with no data, so the server's close reached it before
  // the listener closes.
  EXPECT_EQ(client.ReceiveUntilClosed(), "");
  EXPECT_EQ(closesocket(first), 0);
  const SOCKET again = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(BindTo(again, port), 0) << WSAGetLastError();
  EXPECT_EQ(listen(again, 1), 0);
  EXPECT_EQ(closesocket(again), 0);
}

TEST_F(SocketsTest, AResetPeerIsReportedAndNeverRaisesSigpipe) {
  unsigned short port = 0;
  const SOCKET listener = Listen(port);
  SocketPeer client = SocketPeer::Connect(port);
  const SOCKET accepted = accept(listener, nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  // After the client resets the connection, the server's recv fails with WSAECONNRESET.
  client.Reset();
  char buffer[8];
  EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  // Writing to the reset connection fails; the process stays alive.
  const std::string block(1 << 20, 'x');
  int result = 0;
  // Up to four 1 MiB sends are tried, because the first may be buffered before the reset is
  // noticed. The loop stops at the first SOCKET_ERROR, and the process surviving shows no SIGPIPE
  // was raised.
  for (int i = 0; i < 4 && result != SOCKET_ERROR; ++i)
    result = send(accepted, block.data(), static_cast<int>(block.size()), 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(accepted);
  closesocket(listener);
}

TEST_F(SocketsTest, AReceiveTimeLimitEndsTheWaitWithTimedOut) {
  auto [peer, fd] = SocketPeer::Pair();
  const DWORD limit = 50;
  // The time limit is a DWORD in milliseconds, here 50, and recv with no data ends at that limit.
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit), 0);
  char buffer[8];
  EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  // The same option at a level other than SOL_SOCKET is refused.
  EXPECT_EQ(setsockopt(fd, 6, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  closesocket(fd);
}

TEST_F(SocketsTest, SmallSendsCanBeMadeToLeaveAtOnce) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  const BOOL on = TRUE;
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on), 0);
  // An option length of 1 is smaller than a BOOL, so the call fails with WSAEFAULT.
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(s);
}

// Does nothing, so that SIGUSR1 breaks into a blocking call without ending the process.
extern "C" void IgnoreSignal(int) {}

TEST_F(SocketsTest, AnInterruptedReceiveIsRetried) {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;
  action.sa_flags = 0;  // no automatic restart: the layer must retry
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  auto [peer, fd] = SocketPeer::Pair();
  int got = 0;
  char buffer[8] = {};
  // The reader asks for one byte less than the buffer holds, so the final zero keeps the buffer a
  // terminated string.
  std::thread reader([&, fd = fd] { got = recv(fd, buffer, sizeof buffer - 1, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The signal reaches the reader while it waits and interrupts its native receive. Getting 4
  // bytes afterwards shows the layer waited again instead of failing.
  pthread_kill(reader.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  peer.Send("late");
  reader.join();
  EXPECT_EQ(got, 4);
  EXPECT_STREQ(buffer, "late");
  // The previous handler is restored, because sigaction changes the handling for the whole
  // process.
  sigaction(SIGUSR1, &previous, nullptr);
  closesocket(fd);
}

// A request to stop wakes an accept, a receive and a send that wait, and
// fails each with WSAEINTR, as well as every later call until it is
// forgotten. The waits have limits of their own only so that a failure
// cannot hang the test.
TEST_F(SocketsTest, ARequestToStopWakesEveryWaitUntilItIsForgotten) {
  // Interrupt catching must be in place before SIGTERM is raised further down, or the signal would
  // end the test process.
  ASSERT_TRUE(xtplatform::CatchInterrupts());
  const DWORD limit = 20000;
  const auto limited = [&limit](SOCKET s, int option) {
    return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&limit), sizeof limit) == 0;
  };
  unsigned short port = 0;
  const SOCKET listener = Listen(port);
  ASSERT_TRUE(limited(listener, SO_RCVTIMEO));
  auto [reader, readFd] = SocketPeer::Pair();
  auto [writer, writeFd] = SocketPeer::Pair();
  ASSERT_TRUE(limited(readFd, SO_RCVTIMEO));
  ASSERT_TRUE(limited(writeFd, SO_SNDTIMEO));

  using Outcome = std::pair<int, int>;  // result, last error
  // Runs each call on its own thread and reads WSAGetLastError there, right after the call
  // returns.
  const auto wait = [](auto call) {
    return std::async(std::launch::async, [call] {
      const int result = call();
      return Outcome{result, WSAGetLastError()};
    });
  };
  auto accepting = wait([listener = listener] { return static_cast<int>(accept(listener, nullptr, nullptr)); });
  auto receiving = wait([fd = readFd] {
    char byte = 0;
    return recv(fd, &byte, 1, 0);
  });
  // Far more than the pair's buffers hold, to a peer that reads nothing.
  auto sending = wait([fd = writeFd] {
    const std::string block(8 << 20, 'x');
    return send(fd, block.data(), static_cast<int>(block.size()), 0);
  });
  // All three calls are still waiting after 100 ms, which proves they are really blocked.
  for (auto* pending : {&accepting, &receiving, &sending}) {
    EXPECT_EQ(pending->wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  }

  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  for (auto* pending : {&accepting, &receiving, &sending}) {
    EXPECT_EQ(pending->get(), (Outcome{SOCKET_ERROR, WSAEINTR}));
  }
  // The request stays in force: even with 2 bytes ready, recv fails with WSAEINTR.
  EXPECT_EQ(xtplatform::InterruptRequested(), SIGTERM);
  reader.Send("ab");
  char buffer[4] = {};
  EXPECT_EQ(recv(readFd, buffer, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINTR);

  xtplatform::ClearInterrupt();
  EXPECT_EQ(xtplatform::InterruptRequested(), 0);
  // Once the request is cleared, the same 2 bytes are delivered.
  EXPECT_EQ(recv(readFd, buffer, sizeof buffer, 0), 2);
  EXPECT_STREQ(buffer, "ab");
  // RequestInterrupt sets the same state without any signal, and it makes send fail too.
  xtplatform::RequestInterrupt(SIGINT);
  EXPECT_EQ(xtplatform::InterruptRequested(), SIGINT);
  EXPECT_EQ(send(readFd, "c", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINTR);
  // The request is cleared so that it cannot fail calls in later tests.
  xtplatform::ClearInterrupt();
  closesocket(listener);
  closesocket(readFd);
  closesocket(writeFd);
}

// A process that does not stop on the first request ends on the second,
// as the signal ends it by default.
TEST(PlatformInterrupts, ASecondSignalEndsTheProcess) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit codes 2 and 3 mark which step failed. An exit of 0 would mean the second SIGINT did
    // not end the child.
    if (!xtplatform::CatchInterrupts()) ::_exit(2);
    ::raise(SIGINT);
    if (xtplatform::InterruptRequested() != SIGINT) ::_exit(3);
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must have been ended by SIGINT itself, the default action of that signal.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST_F(SocketsTest, FaultsFailOrShortenTheChosenCalls) {
  auto& net = xtplatform::GetHooks().net;
  auto [peer, fd] = SocketPeer::Pair();
  // Ten bytes are queued so the shortened receives below can be traced.
  ASSERT_TRUE(peer.Send("abcdefghij"));

  // With these arguments the first recv passes untouched (2 bytes), the next two return 3 bytes
  // each, and the fourth gets the remaining 2, so 2+3+3+2 covers all 10 bytes.
  net.ShortenNext(xtplatform::NetOp::Recv, 2, 3, 1);
  char buffer[16];
  EXPECT_EQ(recv(fd, buffer, 2, 0), 2);  // skipped
  EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 3);
  EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 3);
  EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 2);
  EXPECT_EQ(net.Calls(xtplatform::NetOp::Recv), 4u);

  // The first send delivers only "0123" and the second sends all 10 bytes, so the peer receives 14
  // bytes.
  net.ShortenNext(xtplatform::NetOp::Send, 1, 4);
  EXPECT_EQ(send(fd, "0123456789", 10, 0), 4);
  EXPECT_EQ(send(fd, "0123456789", 10, 0), 10);
  EXPECT_EQ(peer.Receive(14), "01230123456789");

  net.FailNext(xtplatform::NetOp::Send, 1, WSAECONNABORTED);
  EXPECT_EQ(send(fd, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNABORTED);
  // A send that failed by injection delivers nothing to the peer.
  EXPECT_TRUE(peer.NothingPending());

  const struct {
    xtplatform::NetOp op;
    int error;
  } failures[] = {{xtplatform::NetOp::Socket, WSAEMFILE},
                  {xtplatform::NetOp::Accept, WSAECONNRESET},
                  {xtplatform::NetOp::Shutdown, WSAENOTCONN},
                  {xtplatform::NetOp::Recv, WSAENETRESET}};
  for (const auto& failure : failures) {
    net.FailNext(failure.op, 1, failure.error);
    int result = 0;
    // Each case calls the function matching its operation; the injected failure comes before any
    // real work, so accept on a connected socket still reports the chosen error.
    switch (failure.op) {
      case xtplatform::NetOp::Socket: result = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); break;
      case xtplatform::NetOp::Accept: result = accept(fd, nullptr, nullptr); break;
      case xtplatform::NetOp::Shutdown: result = shutdown(fd, SD_SEND); break;
      default: result = recv(fd, buffer, sizeof buffer, 0); break;
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), failure.error);
  }
  closesocket(fd);
}

TEST(PlatformSocketsBytes, NetworkOrderAndDottedAddresses) {
  unsigned char bytes[4];
  const std::uint32_t network = htonl(0x7f000102);
  std::memcpy(bytes, &network, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x7f);
  EXPECT_EQ(bytes[3], 0x02);
  // htonl puts the most significant byte first in memory, and ntohl undoes it.
  EXPECT_EQ(ntohl(network), 0x7f000102u);
  EXPECT_EQ(ntohs(htons(8226)), 8226);
  const unsigned short port = htons(0x2022);
  std::memcpy(bytes, &port, 2);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_STREQ(inet_ntoa(in_addr{network}), "127.0.1.2");
}

}  // namespace
