// The conversion server against clients that misbehave: each case is
// followed by a good client that is served, and the server is halted at the
// end with the host quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "block_codec.h"
#include "host_fixture.h"
#include "server_process.h"

namespace {

using integration::ClosedByServer;
using integration::HostFixture;
using integration::ServerProcess;
using testing_support::SocketPeer;

void ExpectServed(const ServerProcess& server) {
  SocketPeer client = server.Session();
  client.Send("serveralive\n");
  EXPECT_EQ(client.ReceiveLine(), "server alive v2");
  client.Send("quit\n");
  EXPECT_TRUE(ClosedByServer(client));
}

TEST(ServerAbuse, SilentClientsAndAClientThatWaitsItsTurn) {
  HostFixture fixture;
  ServerProcess server(fixture, "", {"--server-limit", "password-wait=1500"});

  // A thousand clients that connect and end without a word; each waits for
  // the server's end.
  for (int i = 0; i < 1000; ++i) {
    SocketPeer client = server.Connect();
    client.ShutdownWrite();
    client.ReceiveUntilClosed();
  }
  ExpectServed(server);

  // One that connects and stays silent is closed after the password wait.
  {
    SocketPeer silent = server.Connect();
    EXPECT_TRUE(ClosedByServer(silent));
  }
  ExpectServed(server);

  // A second client waits while the first is served, then has its turn.
  {
    SocketPeer first = server.Session();
    SocketPeer second = server.Connect();
    second.Send("quietharborlamp\n");
    first.Send("serveralive\n");
    EXPECT_EQ(first.ReceiveLine(), "server alive v2");
    EXPECT_TRUE(second.NothingPending());
    first.Send("closeConnection\n");
    EXPECT_TRUE(ClosedByServer(first));
    EXPECT_EQ(second.ReceiveLine(), "password ok");
    second.Send("haltServer\n");
    EXPECT_EQ(second.ReceiveLine(), "halt server");
  }
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  EXPECT_EQ(integration::Count(server.Journal(), "quit-requested"), 1u);
}

// Uploads that break the rules: each is refused, nothing lands outside the
// job's folder, and the next client is served. The system holds every file
// of the server's process to the upload cap: an upload that inflates far
// beyond it is refused before the cap is passed, or the process would end.
TEST(ServerAbuse, UploadsThatBreakTheRules) {
  HostFixture fixture;
  std::filesystem::create_directories(fixture.sandbox().Native("C:\\tmp"));
  constexpr std::uint64_t kCap = 100000;
  ServerProcess server(fixture, "socketTransferMode=True\n", {"--server-limit", "upload=" + std::to_string(kCap)},
                       "[Path]\nTemporaryPath=C:\\tmp\n", kCap);
  const auto startUpload = [&server]() {
    SocketPeer client = server.Session();
    client.Send("exportkvl\n///file_sock_transfer///\n");
    EXPECT_EQ(client.ReceiveLine(), "export kvl");
    EXPECT_EQ(client.ReceiveLine(), "file_sock_transfer ok");
    return client;
  };
  const std::string small = "not a project, but bytes";
  const struct {
    const char* name;
    std::string fileName;
    std::string wire;
    std::string refusal;  // "": a failed transfer closes the client at once
  } cases[] = {
      {"a name that climbs out", "..", block_codec::EncodeFile(small, false), "target file name missing."},
      {"an absolute name in Windows form", "C:\\", block_codec::EncodeFile(small, false), "target file name missing."},
      {"inflating far past the cap", "zeros.qxp", block_codec::EncodeFile(std::string(16 << 20, '\0'), true), ""},
      {"more bytes than the cap", "big.qxp", block_codec::EncodeFile(block_codec::RandomBytes(150000, 3), false), ""},
      {"a block with a bad length", "bad.qxp", block_codec::EncodeWithLength(0x02, small, 40000), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPeer client = startUpload();
    const auto heard = integration::Upload(client, c.fileName, c.wire, std::to_string(c.wire.size()));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), c.refusal);
    EXPECT_TRUE(ClosedByServer(client));
    ExpectServed(server);
  }

  // Names with folders in them land as their last part, in the job's
  // folder; a target name with a folder in it is refused.
  for (const char* name : {"../../escaped.qxp", "..\\..\\escaped.qxp", "/abs/escaped.qxp"}) {
    SCOPED_TRACE(name);
    SocketPeer client = startUpload();
    EXPECT_EQ(integration::Upload(client, name, block_codec::EncodeFile(small, false), "24").back(), "hash ok");
    client.Send("../result\n");
    EXPECT_EQ(client.ReceiveLine(), "target file name missing.");
    EXPECT_TRUE(ClosedByServer(client));
  }
  ExpectServed(server);
  server.Halt();
  EXPECT_EQ(server.Wait(), 0) << server.Errors();
  std::size_t escaped = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture.sandbox().Root())) {
    escaped += entry.path().filename() == "escaped.qxp" ? 1 : 0;
  }
  EXPECT_EQ(escaped, 0u);
  // No partial upload and no job folder stays.
  EXPECT_TRUE(std::filesystem::is_empty(fixture.sandbox().Native("C:\\tmp")));
}

}  // namespace
