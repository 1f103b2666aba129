#include "server_test_support.h"

#include <iostream>

#include "PluginOptions.h"
#include "platform/hooks.h"

namespace server_test {

LogCapture::LogCapture() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}

LogCapture::~LogCapture() { std::cerr.rdbuf(previous_); }

ServerTest::ServerTest() {
  // A closing client that never answers would hold each case for seconds.
  xtplatform::GetHooks().serverLimits.drainMs = 300;
}

ServerTest::~ServerTest() {
  // Back to the built-in defaults for the next test.
  if (optionsLoaded_) GlobalPluginOptions().Load("C:\\no-options.ini");
}

void ServerTest::SetOption(int key, const std::string& value) {
  if (!optionsLoaded_) {
    // Options are set only on a loaded file: an empty one of this test's own.
    sandbox_.WriteFile("C:\\durno.ini", "");
    ASSERT_TRUE(GlobalPluginOptions().Load("C:\\durno.ini"));
    optionsLoaded_ = true;
  }
  ASSERT_TRUE(GlobalPluginOptions().SetValue(key, value, true, false));
}

unsigned short ServerTest::Listen(ct_Connection& conn) {
  // Another process may take the free port before the server binds it.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const unsigned short port = testing_support::FreeLoopbackPort();
    if (conn.startServer(port) == 0) return port;
  }
  ADD_FAILURE() << "no port to listen on";
  return 0;
}

SocketPeer ServerTest::Accepted(ct_Connection& conn) {
  SocketPeer client = SocketPeer::Connect(conn.GetPort());
  EXPECT_EQ(conn.waitForClient(), 0);
  return client;
}

}  // namespace server_test
