// Shared by the server's tests: a sandbox (C: on disk, platform hooks reset)
// with the close drain kept short, options set for one test, the log text
// captured, and a connection listening on a free loopback port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Connection.h"
#include "sandbox.h"
#include "socket_peer.h"

namespace server_test {

using testing_support::SocketPeer;

// What WriteLog and the close's notes write to the standard error stream
// while it lives. Only for tests whose server side runs on one thread.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() const { return text_.str(); }
  bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

class ServerTest : public testing::Test {
 protected:
  ServerTest();
  ~ServerTest() override;

  // Sets a plug-in option for this test only.
  void SetOption(int key, const std::string& value);
  // Starts `conn` on a free port of 127.0.0.1 and answers the port.
  static unsigned short Listen(ct_Connection& conn);
  // A client connected to `conn`, accepted.
  static SocketPeer Accepted(ct_Connection& conn);

  testing_support::Sandbox sandbox_;

 private:
  bool optionsLoaded_ = false;
};

}  // namespace server_test
