// The conversion server of xthost under real conditions, driven by clients
// written from the protocol alone: clients that would hold the server
// (silent, idle, not reading) are let go within their bounds and the next
// client is then served; a burst of clients waits its turn; SIGTERM and
// SIGINT stop the server cleanly, and the folder of a job that a killed
// server left goes at the next start; shared-folder jobs stay inside the
// shared folders; an address that keeps sending wrong passwords waits; the
// server says why it cannot start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "block_codec.h"
#include "host_fixture.h"
#include "server_process.h"

namespace {

using integration::ClosedByServer;
using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::ServerProcess;
using integration::Upload;
using testing_support::SocketPeer;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kPassword[] = "quietharborlamp";

Lines Exchange(SocketPeer& client, const Lines& lines) {
  Lines heard;
  for (const std::string& line : lines) {
    client.Send(line + "\n");
    heard.push_back(client.ReceiveLine());
  }
  return heard;
}

// A client that logs in, checks on the server and leaves: it is served.
void ExpectServed(const ServerProcess& server) {
  SocketPeer client = server.Session();
  EXPECT_EQ(Exchange(client, {"serveralive"}), Lines{"server alive v2"});
  client.Send("quit\n");
  EXPECT_TRUE(ClosedByServer(client));
}

void ExpectHaltedCleanly(ServerProcess& server) {
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Waits until `done` holds; false when it does not within a minute, which
// even a slow, loaded machine takes for none of the steps waited for here.
template <class Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A client whose receive buffer is small, logged in.
SocketPeer SmallReceiver(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << errno;
  SocketPeer client(fd);
  client.Send(std::string(kPassword) + "\n");
  EXPECT_EQ(client.ReceiveLine(), "password ok");
  return client;
}

// Pipelines commands and never reads an answer: goes on while the server
// takes them, and stops once the server has ended the connection (or after
// 20 seconds).
void AskWithoutReading(SocketPeer& client) {
  std::string burst;
  for (int i = 0; i < 256; ++i) burst += "serveralive\n";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::send(client.Fd(), burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    std::this_thread::sleep_for(10ms);
  }
}

// Reads what the server sent and tells whether it then ended the
// connection (within 20 seconds).
bool DrainedAndClosed(SocketPeer& client) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  char buffer[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = ::recv(client.Fd(), buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return false;
}

TEST(ServerConditions, ClientsThatHoldTheServerAreLetGoAndTheNextIsServed) {
  HostFixture fixture;
  // Small socket buffers, so that a client that does not read stops the
  // server's sends soon; a short drain, so that its close is quick.
  ServerProcess server(fixture, "",
                       {"--server-limit", "password-wait=300", "--server-limit", "idle=600", "--server-limit",
                        "read-wait=600", "--server-limit", "send-buffer=8192", "--server-limit", "drain=100"});
  // One that connects and says nothing: the next waits only the password
  // wait.
  {
    SocketPeer silent = server.Connect();
    SocketPeer next = server.Connect();
    next.Send(std::string(kPassword) + "\n");
    EXPECT_EQ(next.ReceiveLine(), "password ok");
    EXPECT_TRUE(ClosedByServer(silent));
    next.Send("quit\n");
    EXPECT_TRUE(ClosedByServer(next));
  }
  // One that keeps its session with a command now and then: its pauses add
  // up to the idle limit.
  {
    SocketPeer idle = server.Session();
    int answered = 0;
    while (answered < 20) {
      std::this_thread::sleep_for(150ms);
      idle.Send("serveralive\n");
      if (idle.ReceiveLine() != "server alive v2") break;
      ++answered;
    }
    EXPECT_GE(answered, 1);
    EXPECT_LT(answered, 20);
    ExpectServed(server);
  }
  // One that asks and never reads the answers: the send that makes no
  // progress ends its session.
  {
    SocketPeer reader = SmallReceiver(server.Port());
    std::thread asking([&reader] { AskWithoutReading(reader); });
    ExpectServed(server);
    asking.join();
    EXPECT_TRUE(DrainedAndClosed(reader));
  }
  ExpectHaltedCleanly(server);
  const std::string errors = server.Errors();
  EXPECT_EQ(Count(errors, ":\nSession ended: no password from 127.0.0.1:"), 1u) << errors;
  EXPECT_EQ(Count(errors, " sent no command for 0.6 s in all (the idle limit)"), 1u);
  EXPECT_EQ(Count(errors, " went silent or stopped reading during the command"), 1u);
}

// Fifty clients at once all wait their turn and are served in the order
// they came.
TEST(ServerConditions, ABurstOfClientsIsServedInArrivalOrder) {
  HostFixture fixture;
  ServerProcess server(fixture, "");
  ExpectServed(server);
  std::vector<SocketPeer> clients;
  std::vector<std::string> ports;
  for (int i = 0; i < 50; ++i) {
    clients.push_back(SocketPeer::Connect(server.Port()));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(clients.back().Fd(), reinterpret_cast<sockaddr*>(&local), &length);
    ports.push_back(std::to_string(ntohs(local.sin_port)));
    clients.back().Send(std::string(kPassword) + "\nserveralive\nquit\n");
  }
  for (SocketPeer& client : clients) {
    EXPECT_EQ(client.ReceiveLine(), "password ok");
    EXPECT_EQ(client.ReceiveLine(), "server alive v2");
    EXPECT_TRUE(ClosedByServer(client));
  }
  ExpectHaltedCleanly(server);
  static const std::regex kAccepted("Accepted connection from 127\\.0\\.0\\.1:([0-9]+)");
  const std::string errors = server.Errors();
  std::vector<std::string> accepted;
  for (std::sregex_iterator at(errors.begin(), errors.end(), kAccepted), end; at != end; ++at) {
    accepted.push_back((*at)[1]);
  }
  // The first client checked that the server was up; the halt came last.
  ASSERT_EQ(accepted.size(), 52u);
  EXPECT_EQ(std::vector<std::string>(accepted.begin() + 1, accepted.end() - 1), ports);
}

// SIGTERM in the middle of an upload and SIGINT while the server waits both
// end it cleanly: the job's folder goes, the host quits, xthost ends with 0.
// A server killed in the middle of a job leaves its folder, which the next
// server removes at its start.
TEST(ServerConditions, SignalsStopTheServerCleanlyAndTheNextStartTidiesAfterACrash) {
  HostFixture fixture;
  const fs::path tmp = fixture.sandbox().Native("C:\\tmp");
  fs::create_directories(tmp);
  const auto start = [&fixture] {
    return std::make_unique<ServerProcess>(fixture, "socketTransferMode=True\n", std::vector<std::string>{},
                                           "[Path]\nTemporaryPath=C:\\tmp\n");
  };
  // Starts an upload and stops halfway, once the job holds part of it.
  const auto halfUploaded = [&tmp](ServerProcess& server) {
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "///file_sock_transfer///", "file_transfer_start", "big.qxp", "300000"}),
              (Lines{"export kvl", "file_sock_transfer ok", "file_transfer_start ok", "filename ok", "size ok"}));
    const std::string wire = block_codec::EncodeFile(block_codec::RandomBytes(300000, 5), false);
    client.Send(wire.substr(0, wire.size() / 2));
    EXPECT_TRUE(Eventually([&tmp] {
      for (const auto& job : fs::directory_iterator(tmp)) {
        std::error_code error;
        if (fs::file_size(job.path() / "incoming" / "big.qxp", error) > 100000) return true;
      }
      return false;
    }));
    return client;
  };

  const struct {
    int signal;
    bool midJob;
  } stops[] = {{SIGTERM, true}, {SIGINT, false}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.signal);
    auto server = start();
    std::optional<SocketPeer> client;
    if (stop.midJob) {
      client.emplace(halfUploaded(*server));
    } else {
      ExpectServed(*server);
    }
    server->Signal(stop.signal);
    EXPECT_EQ(server->Wait(), 0) << server->Errors();
    if (client) {
      EXPECT_TRUE(ClosedByServer(*client));
    }
    EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
    const std::string stopped = std::string(":\nServer stopped on ") + (stop.signal == SIGTERM ? "SIGTERM" : "SIGINT");
    EXPECT_EQ(Count(server->Errors(), stopped), 1u);
    EXPECT_EQ(Count(server->Journal(), "quit-requested"), 1u);
  }

  {
    auto killed = start();
    SocketPeer client = halfUploaded(*killed);
    killed->Signal(SIGKILL);
    EXPECT_EQ(killed->Wait(), -1);
  }
  ASSERT_EQ(Entries(tmp).size(), 1u);
  // A folder that only looks like a job's, without a lock file, stays.
  fs::create_directories(tmp / "ORVA_20260101000000_KEPTKEPTKEPTKEPT");
  auto next = start();
  ExpectServed(*next);
  EXPECT_EQ(Entries(tmp), std::vector<std::string>{"ORVA_20260101000000_KEPTKEPTKEPTKEPT"});
  EXPECT_EQ(
      Count(next->Errors(), ":\nRemoved the job folder of a server that ended without tidying up: C:\\tmp\\ORVA_"),
      1u);
  ExpectHaltedCleanly(*next);
}

// With shared folders set, a shared-folder job reaches nothing outside them,
// not through "..", not through a link, and not through a link standing at a
// result's name; the protocol's own refusals answer.
TEST(ServerConditions, SharedFolderJobsStayInsideTheSharedFolders) {
  HostFixture fixture;
  for (const char* folder : {"C:\\share\\in", "C:\\share\\out", "C:\\secret"}) {
    fs::create_directories(fixture.sandbox().Native(folder));
  }
  fs::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", fixture.sandbox().Native("C:\\share\\in\\doc.qxp"));
  fs::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", fixture.sandbox().Native("C:\\secret\\doc.qxp"));
  std::ofstream(fixture.sandbox().Native("C:\\secret\\victim.kvr")) << "keep";
  fs::create_symlink(fixture.sandbox().Native("C:\\secret\\doc.qxp"),
                     fixture.sandbox().Native("C:\\share\\in\\link.qxp"));
  fs::create_symlink(fixture.sandbox().Native("C:\\secret\\victim.kvr"),
                     fixture.sandbox().Native("C:\\share\\out\\evil.kvr"));
  // Socket transfer on: shared-folder jobs are the client's choice all the
  // same, and confined all the same.
  ServerProcess server(fixture, "socketTransferMode=True\n", {"--shared-folder", "C:\\share"});

  const struct {
    Lines lines;
    Lines answers;
  } refused[] = {
      {{"exportkvl", "C:\\secret\\doc.qxp"}, {"export kvl", "Could not open file 'C:\\secret\\doc.qxp'."}},
      {{"exportkvl", "C:\\share\\in\\..\\..\\secret\\doc.qxp"},
       {"export kvl", "Could not open file 'C:\\share\\in\\..\\..\\secret\\doc.qxp'."}},
      {{"exportkvl", "C:\\share\\in\\link.qxp"}, {"export kvl", "Could not open file 'C:\\share\\in\\link.qxp'."}},
      {{"exportkvl", "C:\\share\\in\\doc.qxp", "C:\\secret"},
       {"export kvl", "filename ok", "Target folder 'C:\\secret' does not exist."}},
      {{"exportkvl", "C:\\share\\in\\doc.qxp", "C:\\share\\out", "evil"},
       {"export kvl", "filename ok", "target folder ok", "target file name missing."}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.lines[1]);
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, c.lines), c.answers);
    EXPECT_TRUE(ClosedByServer(client));
  }
  {
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "C:\\share\\in\\doc.qxp", "C:\\share\\out\\", "doc"}),
              (Lines{"export kvl", "filename ok", "target folder ok", "target name ok"}));
    EXPECT_EQ(client.ReceiveLine(), "export finished");
  }
  ExpectHaltedCleanly(server);
  EXPECT_TRUE(fs::is_regular_file(fixture.sandbox().Native("C:\\share\\out\\doc.kvr")));
  EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\secret\\victim.kvr")), "keep");
  EXPECT_EQ(Entries(fixture.sandbox().Native("C:\\secret")).size(), 2u);
  EXPECT_EQ(Count(server.Errors(), "lies outside the shared folders"), 5u);
}

// After three wrong passwords in a row from one address, the next costs a
// wait in which even the right password is not looked at; once the wait is
// over it is. The attempt made in the wait comes in behind the fourth wrong
// password, so it is looked at as soon as the server is done with that one
// (a short drain: the server does not wait for the client's close), and the
// wait is long beside that, however slow the machine.
TEST(ServerConditions, WrongPasswordsFromOneAddressCostAGrowingWait) {
  HostFixture fixture;
  constexpr auto kFirstWait = 2s;
  ServerProcess server(fixture, "",
                       {"--server-limit", "password-delay=2000", "--server-limit", "drain=100"});
  const auto answer = [](SocketPeer& client) {
    const std::string heard = client.ReceiveLine();
    if (heard == "password ok") client.Send("quit\n");
    EXPECT_TRUE(ClosedByServer(client));
    return heard;
  };
  const auto attempt = [&server, &answer](const std::string& password) {
    SocketPeer client = server.Connect();
    client.Send(password + "\n");
    return answer(client);
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("guess"), "Wrong password.") << i;
  SocketPeer fourth = server.Connect();
  fourth.Send("guess\n");
  SocketPeer inTheWait = server.Connect();
  inTheWait.Send(std::string(kPassword) + "\n");
  EXPECT_EQ(answer(fourth), "Wrong password.");
  // The wait began before the fourth answer came.
  const auto waitOver = std::chrono::steady_clock::now() + kFirstWait;
  EXPECT_EQ(answer(inTheWait), "Wrong password.");
  std::this_thread::sleep_until(waitOver);
  EXPECT_EQ(attempt(kPassword), "password ok");
  // The right password made the address a stranger again.
  EXPECT_EQ(attempt("guess"), "Wrong password.");
  EXPECT_EQ(attempt(kPassword), "password ok");
  ExpectHaltedCleanly(server);
  const std::string errors = server.Errors();
  EXPECT_EQ(Count(errors, ":\nPassword (wrong): (5 bytes) from 127.0.0.1:"), 5u) << errors;
  static const std::regex kDelayed(
      "Password \\(wrong\\): \\(5 bytes\\) from 127\\.0\\.0\\.1:[0-9]+; the next is checked in 2\\.0 s");
  EXPECT_EQ(std::distance(std::sregex_iterator(errors.begin(), errors.end(), kDelayed), std::sregex_iterator()), 1);
  EXPECT_EQ(Count(errors, ":\nPassword not checked: 4 wrong passwords in a row from 127.0.0.1:"), 1u);
}

// Names that make no file of a job are refused at their step with the
// reason, not taken and then failed: an upload or target name that ends in
// '.', and one whose path would not fit the conversion records (255
// characters). A name that just fits makes its result.
TEST(ServerConditions, NamesThatMakeNoFileAreRefusedWithTheReason) {
  HostFixture fixture;
  fs::create_directories(fixture.sandbox().Native("C:\\tmp"));
  ServerProcess server(fixture, "socketTransferMode=True\n", {}, "[Path]\nTemporaryPath=C:\\tmp\n");
  const std::string project = ReadAll(DURNO_FIXTURES_DIR "/coordinates.qxp");
  const std::string wire = block_codec::EncodeFile(project, false);
  const auto startJob = [&server]() {
    SocketPeer client = server.Session();
    EXPECT_EQ(Exchange(client, {"exportkvl", "///file_sock_transfer///", "file_transfer_start"}),
              (Lines{"export kvl", "file_sock_transfer ok", "file_transfer_start ok"}));
    return client;
  };
  // The job folder is C:\tmp\ORVA_ and 31 more characters: 43 in all; the
  // upload lands in its "incoming" folder, a result beside it with ".kvr".
  const std::size_t uploadRoom = 255 - 43 - std::string("\\incoming\\").size();
  const std::size_t targetRoom = 255 - 43 - 1 - std::string(".kvr").size();
  for (const auto& [name, refusal] : std::vector<std::pair<std::string, std::string>>{
           {std::string(uploadRoom - 4 + 1, 'u') + ".qxp", "target file name too long."},
           {"t17.", "target file name not allowed."},
           {"trailing blank ", "target file name not allowed."}}) {
    SCOPED_TRACE(name);
    SocketPeer client = startJob();
    EXPECT_EQ(Exchange(client, {name}), Lines{refusal});
    EXPECT_TRUE(ClosedByServer(client));
  }
  for (const auto& [target, answer] : std::vector<std::pair<std::string, std::string>>{
           {std::string(targetRoom + 1, 't'), "target file name too long."},
           {"t17.", "target file name not allowed."},
           {std::string(targetRoom, 't'), "target name ok"}}) {
    SCOPED_TRACE(target.size());
    SocketPeer client = startJob();
    EXPECT_EQ(Exchange(client, {std::string(uploadRoom - 4, 'u') + ".qxp", std::to_string(project.size())}),
              (Lines{"filename ok", "size ok"}));
    client.Send(wire);
    EXPECT_EQ(client.ReceiveLine(), "file ok");
    EXPECT_EQ(Exchange(client, {"0", target}), (Lines{"hash ok", answer}));
    if (answer != "target name ok") {
      EXPECT_TRUE(ClosedByServer(client));
      continue;
    }
    std::string last;
    const auto files = integration::DownloadAll(client, last);
    EXPECT_EQ(last, "export finished");
    EXPECT_EQ(files.count(target + ".kvr"), 1u);
  }
  ExpectHaltedCleanly(server);
  EXPECT_EQ(Entries(fixture.sandbox().Native("C:\\tmp")), std::vector<std::string>{});
}

// What keeps the server from starting is said in xthost's last line: a
// listenPort or listen address that is none (a port another program holds:
// ServerSession.ATakenPortLeavesTheServerDown). Where it listens is logged
// at its start.
TEST(ServerConditions, TheServerSaysWhereItListensOrWhyItCannot) {
  const struct {
    std::string options;
    std::string arguments;
    std::string reason;
  } cases[] = {
      {"listenPort=abc\n", "",
       "xthost: the conversion server did not start: listenPort 'abc' in durno.ini is not a port: a number from 0 to "
       "65535 is needed (0 is 8226)\n"},
      {"listenPort=-5\n", "", "listenPort '-5' in durno.ini is not a port"},
      {"listenPort=70000\n", "", "listenPort '70000' in durno.ini is not a port"},
      {"listenAddress=10.0.0.999\n", "",
       "xthost: the conversion server did not start: listenAddress '10.0.0.999' in durno.ini is not an IPv4 address"},
      {"", " --listen 300.1.1.1", "xthost: --listen needs an IPv4 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + c.arguments);
    HostFixture fixture;
    fixture.WriteOptions("[Server]\nserverMode=True\n" + c.options);
    std::string output;
    std::string errors;
    const std::string command = "--app " + fixture.AppFolder().string() + c.arguments + " --journal - --serve";
    EXPECT_NE(integration::RunXthost(command, output, &errors), 0);
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors.substr(errors.size() > 600 ? errors.size() - 600 : 0);
    EXPECT_EQ(Count(output, "quit-requested"), 0u);
  }
  HostFixture fixture;
  ServerProcess server(fixture, "", {"--listen", "127.0.0.1"});
  ExpectServed(server);
  ExpectHaltedCleanly(server);
  EXPECT_EQ(Count(server.Errors(), ":\nListening on 127.0.0.1:" + std::to_string(server.Port())), 1u);
}

}  // namespace
