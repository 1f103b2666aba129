// The server's connection over loopback TCP: status, lines through the
// connection's buffer, time limits, failures of every socket call, the
// graceful close and a restart on the same port. Clients are plain POSIX
// sockets on 127.0.0.1.
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "PluginOptions.h"
#include "platform/hooks.h"
#include "platform/winsock.h"
#include "server_test_support.h"

namespace {

using server_test::LogCapture;
using server_test::ServerTest;
using server_test::SocketPeer;
using Clock = std::chrono::steady_clock;

// Listen and Accepted come from ServerTest: the first starts the server on a loopback port, the
// second connects a client and has the connection accept it.
class ConnectionTest : public ServerTest {};

TEST_F(ConnectionTest, StatusFollowsTheServerAndTheClient) {
  ct_Connection conn;
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_Undefined);
  {
    LogCapture log;
    // Before startServer, waitForClient returns 1, readLine returns an empty string and writeLine
    // fails.
    EXPECT_EQ(conn.waitForClient(), 1);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Server not started yet!"));
    EXPECT_EQ(conn.readLine(true, '\n'), "");
    EXPECT_FALSE(conn.writeLine("x", true, '\n'));
    EXPECT_TRUE(log.Has("SOCKET ERROR - Not connected to client!"));
  }
  const unsigned short port = Listen(conn);
  EXPECT_EQ(conn.GetPort(), port);
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
  EXPECT_TRUE(conn.IsServerOk());
  {
    LogCapture log;
    // Without a client, closing one fails and changes nothing.
    EXPECT_TRUE(conn.closeClient());
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_TRUE(log.Has("STATUS: NOT connected!\t(CLIENT: NOT connected!\tSERVER: ok)"));
  }
  {
    LogCapture log;
    SocketPeer client = Accepted(conn);
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ClientConnected);
    EXPECT_TRUE(conn.IsConnected());
    EXPECT_TRUE(std::regex_search(log.Text(), std::regex("Accepted connection from 127\\.0\\.0\\.1:[1-9][0-9]*")));
    EXPECT_TRUE(log.Has("Connection[") && log.Has("]:ct_Connection::waitForClient()"));
    // Here false is success: closeClient returns true only on failure, unlike writeLine.
    EXPECT_FALSE(conn.closeClient());
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
    // The client sees an orderly close with no bytes.
    EXPECT_EQ(client.ReceiveUntilClosed(), "");
  }
  // haltServer, too, returns false on success.
  EXPECT_FALSE(conn.haltServer());
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerDown);
  EXPECT_FALSE(conn.IsServerOk());

  const char* const names[] = {"Undefined", "Server down", "Server up", "Server waiting", "Server connected to client"};
  // StatusName is indexed by the status value in enum order, from ec_Undefined (0) to
  // ec_ClientConnected (4).
  for (int status = 0; status < 5; ++status) EXPECT_STREQ(ct_Connection::StatusName(status), names[status]);
}

TEST_F(ConnectionTest, PortZeroListensOnTheServersPort) {
  ct_Connection conn;
  // Port 0 does not ask the system for a free port; it selects the server's fixed port.
  conn.startServer(0);
  EXPECT_EQ(conn.GetPort(), 8226);
}

// Each input is sent in one segment; the lines read back are listed.
TEST_F(ConnectionTest, LinesComeApartWhateverSegmentsBringThem) {
  const std::string longLine(5000, 'x');
  const struct {
    std::string sent;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\ndef\n", {"abc", "def"}},
      {"hello\r\n", {"hello\r"}},
      {longLine + "\nnext\n", {longLine.substr(0, 4095), longLine.substr(4095), "next"}},
      {std::string("ab\0cd\nz\n", 8), {"ab", "z"}},
      {"\nlast", {"", "last"}},
  };
  ct_Connection conn;
  Listen(conn);
  for (const auto& c : cases) {
    SocketPeer client = Accepted(conn);
    ASSERT_TRUE(client.Send(c.sent));
    // The last line needs no line end once the client has finished.
    client.ShutdownWrite();
    for (const std::string& line : c.lines) EXPECT_EQ(conn.readLine(true, '\n'), line) << c.sent.substr(0, 20);
    // Closing drops any unread rest, so the next case starts on a clean client.
    conn.closeClient();
  }
}

TEST_F(ConnectionTest, ALineSplitByteByByteIsOneLine) {
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  std::thread writer([&] { client.SendByteByByte("split line\nrest\n"); });
  EXPECT_EQ(conn.readLine(true, '\n'), "split line");
  EXPECT_EQ(conn.readLine(true, '\n'), "rest");
  writer.join();

  // The same when every receive brings a single byte.
  xtplatform::GetHooks().net.ShortenNext(xtplatform::NetOp::Recv, 1000, 1);
  ASSERT_TRUE(client.Send("one byte at a time\nand more\n"));
  EXPECT_EQ(conn.readLine(true, '\n'), "one byte at a time");
  EXPECT_EQ(conn.readLine(true, '\n'), "and more");
}

TEST_F(ConnectionTest, ThePasswordLineIsLoggedByItsLengthOnly) {
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  ASSERT_TRUE(client.Send("quietharborlamp\nserveralive\n"));
  LogCapture log;
  // The first line of a session is logged only by its length, here 15 bytes; later lines are
  // logged as read.
  EXPECT_EQ(conn.readLine(true, '\n'), "quietharborlamp");
  EXPECT_EQ(conn.readLine(true, '\n'), "serveralive");
  EXPECT_FALSE(log.Has("quietharborlamp"));
  EXPECT_TRUE(log.Has("READ:\t(first line of the session, 15 bytes)"));
  EXPECT_TRUE(log.Has("READ:\tserveralive"));
}

TEST_F(ConnectionTest, WritesSendEveryByteAndAnEmptyTextNothing) {
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  LogCapture log;
  // An empty text with the line end requested sends nothing, not even the line end, though it is
  // still logged.
  EXPECT_TRUE(conn.writeLine("", true, '\n'));
  EXPECT_TRUE(log.Has("WRITE:\t"));
  EXPECT_TRUE(client.NothingPending());
  // A text that already ends in the line end gets no second one: "line\n" and "no end" arrive as
  // exactly 11 bytes.
  EXPECT_TRUE(conn.writeLine("line\n", true, '\n'));
  EXPECT_TRUE(conn.writeLine("no end", false, '\n'));
  EXPECT_EQ(client.Receive(11), "line\nno end");

  // Sends that take a few bytes at a time still send the whole line.
  xtplatform::GetHooks().net.ShortenNext(xtplatform::NetOp::Send, 1000, 3);
  const std::string text(1000, 'q');
  EXPECT_TRUE(conn.writeLine(text, true, '\n'));
  EXPECT_EQ(client.ReceiveLine(), text);
}

TEST_F(ConnectionTest, ClosedAndResetPeersEndTheirLinesDifferently) {
  ct_Connection conn;
  Listen(conn);
  {
    SocketPeer client = Accepted(conn);
    client.Send("bye");
    client.ShutdownWrite();
    EXPECT_EQ(conn.readLine(true, '\n'), "bye");
    // After the client's orderly close, the next read is empty, yet the client stays connected
    // until closeClient.
    EXPECT_EQ(conn.readLine(true, '\n'), "");
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ClientConnected);
    conn.closeClient();
  }
  {
    SocketPeer client = Accepted(conn);
    client.Reset();
    LogCapture log;
    EXPECT_EQ(conn.readLine(true, '\n'), "");
    // A reset, unlike a close, ends the client at once and logs the socket error.
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed recv(): Connection reset by peer (10054)"));
  }
}

TEST_F(ConnectionTest, ASilentClientIsClosedAfterTheReadWait) {
  // A 200 ms read wait keeps the test short; the check below allows for the time to be over it,
  // not under.
  xtplatform::GetHooks().serverLimits.readWaitMs = 200;
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  // Bytes that never make a line do not extend the wait.
  client.Send("no line end");
  LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(conn.readLine(true, '\n'), "");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
  EXPECT_TRUE(log.Has("Failed recv(): Connection timed out (10060)"));
  EXPECT_EQ(client.ReceiveUntilClosed(), "");
}

// A send ends after the session's idle limit without progress, however
// long the read wait is.
TEST_F(ConnectionTest, AClientThatStopsReadingFailsTheWriteAfterTheIdleLimit) {
  // A 60 s read wait with a 200 ms idle limit: only the idle limit can end this 16 MiB write,
  // which the silent client never drains.
  xtplatform::GetHooks().serverLimits.readWaitMs = 60000;
  xtplatform::GetHooks().serverLimits.idleMs = 200;
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  LogCapture log;
  EXPECT_FALSE(conn.writeLine(std::string(16 << 20, 'w'), true, '\n'));
  EXPECT_TRUE(conn.TimedOut());
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
  EXPECT_TRUE(log.Has("SOCKET ERROR - Failed send(): Connection timed out (10060)"));
}

TEST_F(ConnectionTest, APeerThatResetsMidSendFailsTheWriteAndTheHostLivesOn) {
  ct_Connection conn;
  Listen(conn);
  SocketPeer client = Accepted(conn);
  std::thread reader([&] {
    // About 64 KiB are read before the reset, so the send fails part-way rather than at once.
    client.Receive(64 * 1024);
    client.Reset();
  });
  const std::string big(16 << 20, 'b');
  LogCapture log;
  EXPECT_FALSE(conn.writeLine(big, true, '\n'));
  reader.join();
  EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
  EXPECT_TRUE(log.Has("SOCKET ERROR - Failed send(): Connection reset by peer (10054)"));
  // A failed write logs no WRITE: line.
  EXPECT_FALSE(log.Has("WRITE:"));
}

TEST_F(ConnectionTest, TheCloseDrainEndsForAClientThatNeverCloses) {
  ct_Connection conn;
  Listen(conn);
  {
    // Silent and open: the drain waits out its time, then closes.
    SocketPeer client = Accepted(conn);
    const auto start = Clock::now();
    // closeClient still reports success after the drain runs out of time; the 3 s bound shows the
    // drain has a limit of its own.
    EXPECT_FALSE(conn.closeClient());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(client.ReceiveUntilClosed(), "");
  }
  {
    // Chatty: what it sends is dropped and noted, and the drain still ends.
    SocketPeer client = Accepted(conn);
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
      const std::string chunk(100, 'c');
      while (!stop && client.Send(chunk)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // The pause lets some unexpected bytes arrive before the close starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    LogCapture log;
    const auto start = Clock::now();
    conn.closeClient();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    // stop is set only after closeClient returns, so the client keeps sending through the whole
    // drain.
    stop = true;
    chatter.join();
    EXPECT_TRUE(log.Has("FYI, received "));
    EXPECT_TRUE(log.Has(" unexpected bytes during shutdown.\n"));
  }
}

TEST_F(ConnectionTest, AListenerStartsAgainOnTheSamePortRightAfterClose) {
  unsigned short port = 0;
  // A -1 descriptor makes an empty holder, filled later by move assignment.
  SocketPeer lingering(-1);
  {
    ct_Connection conn;
    port = Listen(conn);
    SocketPeer closed = Accepted(conn);
    conn.writeLine("hello", true, '\n');
    // The server closes first: its end of this connection lingers.
    conn.closeClient();
    // A second client is accepted while the server's end of the first connection lingers after its
    // close.
    lingering = Accepted(conn);
    // The connection goes with its client still connected.
  }
  // Destroying the connection closed its client, so the peer sees an orderly end.
  EXPECT_EQ(lingering.ReceiveUntilClosed(), "");
  ct_Connection again;
  // startServer returns 0 on success, here on the same port right after the earlier server and its
  // lingering connection.
  EXPECT_EQ(again.startServer(port), 0);
  SocketPeer client = Accepted(again);
  client.Send("after restart\n");
  EXPECT_EQ(again.readLine(true, '\n'), "after restart");
}

TEST_F(ConnectionTest, EverySocketFailureIsLoggedWithItsReasonAndErrorText) {
  using xtplatform::NetOp;
  auto& net = xtplatform::GetHooks().net;
  {
    // WSAStartup runs in the constructor, so its failure is logged when the object is built.
    net.FailNext(NetOp::Startup, 1, WSASYSNOTREADY);
    LogCapture log;
    ct_Connection conn;
    EXPECT_TRUE(
        log.Has("SOCKET ERROR - WSAStartup(): Network system is unavailable (10091)\tCOMMENT: "
                "WSAStartup() returned error code: 10091\n"));
  }
  {
    ct_Connection conn;
    net.FailNext(NetOp::Socket, 1, WSAEMFILE);
    LogCapture log;
    EXPECT_EQ(conn.startServer(1), 1);
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerDown);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed socket(): Too many open sockets (10024)"));
  }
  {
    ct_Connection first;
    const unsigned short port = Listen(first);
    ct_Connection second;
    LogCapture log;
    // A second server on a port already listening fails at bind, and StartFailure repeats the
    // logged reason in lower case.
    EXPECT_EQ(second.startServer(port), 1);
    EXPECT_EQ(second.GetCurrentStatus(), ct_Connection::ec_ServerDown);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed bind(): Address already in use (10048)"));
    const std::string where = "0.0.0.0:" + std::to_string(port);
    EXPECT_TRUE(log.Has(":\nCannot listen on " + where + ": address already in use")) << log.Text();
    EXPECT_EQ(second.StartFailure(), "cannot listen on " + where + ": address already in use");
  }
  {
    ct_Connection conn;
    net.FailNext(NetOp::Listen, 1, WSAENOBUFS);
    LogCapture log;
    EXPECT_EQ(conn.startServer(testing_support::FreeLoopbackPort()), 1);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed listen(): No buffer space available (10055)"));
  }
  ct_Connection conn;
  Listen(conn);
  {
    // The client connects but is not yet accepted, so the failed accept leaves it queued for the
    // next waitForClient.
    SocketPeer client = SocketPeer::Connect(conn.GetPort());
    net.FailNext(NetOp::Accept, 1, WSAECONNRESET);
    LogCapture log;
    EXPECT_EQ(conn.waitForClient(), 1);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Accept connection: Connection reset by peer (10054)"));
    // The client still waiting is taken next time.
    EXPECT_EQ(conn.waitForClient(), 0);
    conn.closeClient();
  }
  {
    SocketPeer client = Accepted(conn);
    client.Send("never read\n");
    // The receive fails even though the client's line is already waiting.
    net.FailNext(NetOp::Recv, 1, WSAENETRESET);
    LogCapture log;
    EXPECT_EQ(conn.readLine(true, '\n'), "");
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed recv(): Net connection reset (10052)"));
  }
  {
    SocketPeer client = Accepted(conn);
    net.FailNext(NetOp::Send, 1, WSAECONNABORTED);
    LogCapture log;
    EXPECT_FALSE(conn.writeLine("lost", true, '\n'));
    EXPECT_TRUE(log.Has("SOCKET ERROR - Failed send(): Software caused connection abort (10053)"));
  }
  {
    SocketPeer client = Accepted(conn);
    net.FailNext(NetOp::Shutdown, 1, WSAENOTCONN);
    LogCapture log;
    // A failed shutdown makes closeClient return true, but the client is dropped all the same.
    EXPECT_TRUE(conn.closeClient());
    EXPECT_EQ(conn.GetCurrentStatus(), ct_Connection::ec_ServerUp);
    EXPECT_TRUE(log.Has("SOCKET ERROR - Shutdown connection: Socket is not connected (10057)"));
  }
}

TEST_F(ConnectionTest, ErrorTextsComeFromTheTableAndAreCut) {
  // Texts take the form "what: name (code)"; unknown codes give "unknown error", and the result is
  // cut to 255 characters.
  EXPECT_EQ(ct_Connection::SocketErrorText("Failed recv()", 10054), "Failed recv(): Connection reset by peer (10054)");
  EXPECT_EQ(ct_Connection::SocketErrorText("x", 12345), "x: unknown error (12345)");
  EXPECT_EQ(ct_Connection::SocketErrorText("x", 11004), "x: No host data of that type was found (11004)");
  EXPECT_EQ(ct_Connection::SocketErrorText(std::string(300, 'r'), 10060).size(), 255u);
  // An empty what becomes "UNKNOWN REASON", and the code comes from the last socket error.
  WSASetLastError(10093);
  EXPECT_EQ(ct_Connection::ErrorText("", "why"), "UNKNOWN REASON: WSAStartup not yet called (10093)\tCOMMENT: why");
  EXPECT_STREQ(ct_Connection::SocketErrorName(0), "No error");
  EXPECT_STREQ(ct_Connection::SocketErrorName(10035), "Operation would block");
  EXPECT_STREQ(ct_Connection::SocketErrorName(10000), "unknown error");
  LogCapture log;
  ct_Connection::socketError("", "");
  EXPECT_TRUE(log.Has("]:ct_Connection::socketError():\nSOCKET ERROR - UNKNOWN REASON"));
}

TEST_F(ConnectionTest, ServerAliveHoldsTheTimeOfTheLastSignOfLife) {
  // A fixed clock makes the written time predictable.
  xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2026, 3, 4, 5, 6, 7}; };
  // An empty path writes no file at all.
  SetOption(PluginOptions::kServerAlivePath, "");
  ct_Connection::WriteServerAlive();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.Native("C:\\ServerAlive")));

  std::filesystem::create_directories(sandbox_.Native("C:\\watch"));
  SetOption(PluginOptions::kServerAlivePath, "C:\\watch");
  ct_Connection::WriteServerAlive();
  // Written twice, the file still holds one line: each write replaces the contents rather than
  // appending.
  ct_Connection::WriteServerAlive();
  EXPECT_EQ(sandbox_.ReadFile("C:\\watch\\ServerAlive"), "2026-03-04 05:06:07\n");
  // A folder that is not there is no failure of the server's.
  SetOption(PluginOptions::kServerAlivePath, "C:\\gone");
  ct_Connection::WriteServerAlive();
}

}  // namespace
