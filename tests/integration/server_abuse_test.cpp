// The conversion server against clients that misbehave: each case is
// followed by a good client that is served, and the server is halted at the
// end with the host quitting.
#include <gtest/gtest.h>

#include <thread>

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
  ServerProcess server(fixture, "", {"--server-limit", "read-wait=1500"});

  // A thousand clients that connect and end without a word; each waits for
  // the server's end, so that the listen backlog of one never overflows
  // into the client's connect retries.
  for (int i = 0; i < 1000; ++i) {
    SocketPeer client = server.Connect();
    client.ShutdownWrite();
    client.ReceiveUntilClosed();
  }
  ExpectServed(server);

  // One that connects and stays silent is closed after the read wait.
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

}  // namespace
