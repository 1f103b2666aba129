// The conversion server end to end: xthost serving with the real plug-in on
// a free loopback port, driven by clients that know only the protocol (a
// password line, then one command per line). Every test ends with a halt
// and the host quitting; each client's answers, the server log, the console
// banners and the journal are checked.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "host_fixture.h"
#include "platform/hooks.h"
#include "server_process.h"

namespace {

using integration::ClosedByServer;
using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::ServerProcess;
using testing_support::SocketPeer;
namespace fs = std::filesystem;

constexpr char kPassword[] = "quietharborlamp";

// The server log (kept after the host quits) in C:\logs of the sandbox.
constexpr char kServerLog[] = "activateServerLog=True\nkeepServerLog=True\nserverLogMinPriority=0\n";
constexpr char kLogPath[] = "[Path]\nLogPath=C:\\logs\n";

std::string ServerLogText(const HostFixture& fixture) {
  static const std::regex kName("ORVA_[0-9]{14}_LOG");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fixture.sandbox().Native("C:\\logs"), error)) {
    if (std::regex_match(entry.path().filename().string(), kName)) return ReadAll(entry.path() / "DN8_srv.log");
  }
  return "";
}

std::string Banner(const std::string& text, char frame) {
  const std::string line(36, frame);
  return "\n" + line + "\n" + text + "\n" + line + "\n\n";
}

// Sends a line and reads the answer line.
std::string Ask(SocketPeer& client, const std::string& line) {
  client.Send(line + "\n");
  return client.ReceiveLine();
}

// Ends a test: "haltServer" is answered, the host is asked to quit and
// xthost ends with 0.
void HaltAndExpectQuit(ServerProcess& server) {
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_EQ(Count(server.Journal(), "quit-requested"), 1u) << server.Journal();
}

TEST(ServerSession, PasswordsConnectionCommandsAndHalt) {
  HostFixture fixture;
  fs::create_directories(fixture.sandbox().Native("C:\\logs"));
  ServerProcess server(fixture, std::string("socketTransferMode=True\n") + kServerLog, {},
                       std::string(kLogPath) + "[Options]\nsockXferCanCompress=True\n");

  // Only the password itself, exactly, opens a session. (The right one
  // after the third wrong one keeps the address from having to wait.)
  const std::string wrongs[] = {std::string(kPassword) + " ", std::string("QUIETHARBORLAMP"), std::string(""),
                                std::string("quietharborlam"), std::string(kPassword) + "x"};
  for (const std::string& wrong : wrongs) {
    SCOPED_TRACE(wrong);
    SocketPeer client = server.Connect();
    EXPECT_EQ(Ask(client, wrong), "Wrong password.");
    EXPECT_TRUE(ClosedByServer(client));
    if (&wrong == &wrongs[2]) {
      SocketPeer right = server.Session();
      right.Send("quit\n");
      EXPECT_TRUE(ClosedByServer(right));
    }
  }

  {
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, "serveralive"), "server alive v2");
    EXPECT_EQ(Ask(client, "get_server_version"), "3");
    EXPECT_EQ(Ask(client, "get_transfer_mode"), "socket_can_compr");
    client.Send("closeConnection\n");
    EXPECT_TRUE(ClosedByServer(client));
  }
  {
    SocketPeer client = server.Session();
    client.Send("quit\n");
    EXPECT_TRUE(ClosedByServer(client));
  }
  // Commands are exact: another letter case, an empty line, a blank more.
  for (const std::string unknown : {"HALTSERVER", "", "serveralive ", "exportPDF"}) {
    SCOPED_TRACE(unknown);
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, unknown), "Unknown command '" + unknown + "'.");
    EXPECT_TRUE(ClosedByServer(client));
  }
  // A client that closes its side cleanly after a command makes the server
  // read an empty command, which ends the session as failed.
  {
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, "serveralive"), "server alive v2");
    client.ShutdownWrite();
    EXPECT_EQ(client.ReceiveLine(), "Unknown command ''.");
    EXPECT_TRUE(ClosedByServer(client));
  }
  // One that resets after "serveralive" ends its session well.
  {
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, "serveralive"), "server alive v2");
    client.Reset();
  }
  // Several commands in one segment are taken one after another.
  {
    SocketPeer client = server.Session();
    client.Send("serveralive\nget_server_version\nquit\n");
    EXPECT_EQ(client.ReceiveLine(), "server alive v2");
    EXPECT_EQ(client.ReceiveLine(), "3");
    EXPECT_TRUE(ClosedByServer(client));
  }

  HaltAndExpectQuit(server);
  const std::string errors = server.Errors();
  EXPECT_NE(errors.find(Banner("Command 'closeConnection' done", '-') + Banner("Command 'quit' done", '-')),
            std::string::npos)
      << errors;
  EXPECT_EQ(Count(errors, Banner("Command 'HALTSERVER' failed", '-')), 1u);
  EXPECT_EQ(Count(errors, Banner("Command '' failed", '-')), 2u);
  EXPECT_EQ(Count(errors, Banner("Command 'haltServer' done", '-')), 1u);
  // What the plug-in prints on standard output shows on standard error (-v).
  EXPECT_EQ(Count(errors, "Connection closed by peer.\n"), 1u) << errors;
  EXPECT_EQ(server.Output(), "");

  const std::string log = ServerLogText(fixture);
  EXPECT_EQ(Count(log, "\tPassword (wrong): (16 bytes) from 127.0.0.1:"), 2u) << log;
  EXPECT_EQ(Count(log, "\tPassword (wrong): (0 bytes) from 127.0.0.1:"), 1u);
  EXPECT_EQ(Count(log, "\tPassword error (client loop)!\n"), 5u);
  EXPECT_EQ(Count(log, "\tServer has been started ...\n"), 1u);
  EXPECT_EQ(Count(log, "\tHalt server!\n"), 1u);
  EXPECT_EQ(Count(log, "\tServer shutdown started ...\n"), 1u);
  EXPECT_EQ(Count(log, "\tError: execution failed for command: HALTSERVER\n"), 1u);
  EXPECT_EQ(Count(log, "Automatic server restart"), 0u);
  EXPECT_EQ(Count(log, "\tQuark shutdown complete.\n"), 1u);
  // The password is never written anywhere.
  EXPECT_EQ(Count(log, kPassword), 0u);
  EXPECT_EQ(Count(errors, kPassword), 0u);
  EXPECT_EQ(Count(fixture.ReportLog(), kPassword), 0u);
}

TEST(ServerSession, TheTransferModeFollowsTheOptions) {
  const struct {
    const char* server;
    const char* options;
    const char* mode;
  } cases[] = {{"socketTransferMode=False\n", "[Options]\nsockXferCanCompress=True\n", "file"},
               {"socketTransferMode=True\n", "[Options]\nsockXferCanCompress=False\n", "socket"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    HostFixture fixture;
    ServerProcess server(fixture, c.server, {}, c.options);
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, "get_transfer_mode"), c.mode);
    client.Send("haltServer\n");
    EXPECT_EQ(client.ReceiveLine(), "halt server");
    EXPECT_TRUE(ClosedByServer(client));
    EXPECT_EQ(server.Wait(), 0) << server.Errors();
  }
}

// Every export command starts a job that first names itself; a client that
// goes away right after leaves the server serving the next one.
TEST(ServerSession, EveryExportCommandAnnouncesItsJob) {
  const struct {
    const char* command;
    const char* description;
  } cases[] = {
      {"exportjpgs", "export jpgs"},
      {"exportpdf", "export pdf"},
      {"exportpdfandoverset", "export pdf and overset"},
      {"exportkvl", "export kvl"},
      {"exportkvr", "export kvl"},
      {"exportkvlandpdf", "export kvl and pdf"},
      {"exportkvrandpdf", "export kvl and pdf"},
      {"exportkvlandpdfandoverset", "export kvl and pdf and overset"},
      {"exportkvrandpdfandoverset", "export kvl and pdf and overset"},
      {"exportindd", "export indd"},
      {"exportqxp", "export indd"},
      {"exportinddandpdf", "export indd and pdf"},
      {"exportqxpandpdf", "export indd and pdf"},
      {"exportinddandpdfandoverset", "export indd and pdf and overset"},
      {"exportqxpandpdfandoverset", "export indd and pdf and overset"},
  };
  HostFixture fixture;
  ServerProcess server(fixture, "socketTransferMode=True\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    SocketPeer client = server.Session();
    EXPECT_EQ(Ask(client, c.command), c.description);
    client.Close();
  }
  SocketPeer client = server.Session();
  EXPECT_EQ(Ask(client, "serveralive"), "server alive v2");
  client.Close();
  HaltAndExpectQuit(server);
  for (const auto& c : cases) {
    EXPECT_EQ(Count(server.Errors(), Banner(std::string("Command '") + c.command + "' failed", '-')), 1u) << c.command;
  }
}

// Inside the host of this process, where the socket calls can fail on
// purpose: a server whose client loop broke starts again after a pause; a
// halt after that stops it for good but does not end the host, and later
// idle calls never start it again.
TEST(ServerSession, AnAutomaticRestartPausesAndAHaltAfterItKeepsTheHostRunning) {
  HostFixture fixture;
  auto& hooks = xtplatform::GetHooks();
  std::vector<DWORD> pauses;
  hooks.sleep = [&pauses](DWORD milliseconds) { pauses.push_back(milliseconds); };
  hooks.net.FailNext(xtplatform::NetOp::Accept, 1, 10053);
  const unsigned short port = testing_support::FreeLoopbackPort();
  fs::create_directories(fixture.sandbox().Native("C:\\logs"));
  fixture.WriteOptions("[Server]\nserverMode=True\nlistenPort=" + std::to_string(port) + "\n" + kServerLog + kLogPath);
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();

  std::thread host([&fixture] { fixture.host().RunIdle(1); });
  // The client comes once the second listening socket stands.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (hooks.net.Calls(xtplatform::NetOp::Listen) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    SocketPeer client = SocketPeer::Connect(port);
    EXPECT_EQ(Ask(client, kPassword), "password ok");
    EXPECT_EQ(Ask(client, "haltServer"), "halt server");
    EXPECT_TRUE(ClosedByServer(client));
  }
  host.join();
  EXPECT_EQ(pauses, std::vector<DWORD>{1000});
  EXPECT_TRUE(fixture.Lines({"quit-requested"}).empty());

  const unsigned long listens = hooks.net.Calls(xtplatform::NetOp::Listen);
  EXPECT_EQ(fixture.host().RunIdle(3), 3);
  EXPECT_EQ(hooks.net.Calls(xtplatform::NetOp::Listen), listens);
  EXPECT_THROW(SocketPeer::Connect(port), std::runtime_error);
  fixture.host().Shutdown();

  const std::string log = ServerLogText(fixture);
  EXPECT_EQ(Count(log, "\tSocket not ok (client loop)!\n"), 1u) << log;
  EXPECT_EQ(Count(log, "\tAutomatic server restart (on error only) ...\n"), 1u);
  EXPECT_EQ(Count(log, "\tServer has been started ...\n"), 2u);
  EXPECT_EQ(Count(log, "\tServer shutdown started ...\n"), 1u);
  EXPECT_EQ(Count(log, "Quark shutdown"), 0u);
}

// A port that another program holds: the server does not run, and the
// host's serving step says why, with the port.
TEST(ServerSession, ATakenPortLeavesTheServerDown) {
  HostFixture fixture;
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  fixture.WriteOptions("[Server]\nserverMode=True\nlistenPort=" + std::to_string(ntohs(address.sin_port)) + "\n");
  std::string output;
  std::string errors;
  EXPECT_EQ(integration::RunXthost("--app " + fixture.AppFolder().string() + " --journal - --serve", output, &errors), 1);
  const std::string reason = "xthost: the conversion server did not start: cannot listen on 0.0.0.0:" +
                             std::to_string(ntohs(address.sin_port)) + ": address already in use\n";
  EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  EXPECT_EQ(Count(output, "quit-requested"), 0u);
  ::close(holder);
}

}  // namespace
