// The conversion server's control flow on the host's idle call: the server
// runs until a client halts it, accepts one client after another, checks
// each client's password and carries out its commands one line at a time.
// Export commands run a job (ct_Conversion) on the same connection.
#pragma once

#include <cstdint>
#include <string>

class ct_Connection;

// Runs the server on `port` (0: ct_Connection::kDefaultPort) of `address`
// (IPv4 in network byte order, 0: every local address) and returns when it
// has stopped: true when a client halted it before any automatic restart,
// or when the process was asked to stop (SIGINT, SIGTERM: the job in hand
// ends and tidies up first); false when it could not be started (the reason
// is reported to the host, hooks.h ServerReport) or was restarted on the
// way. Job folders that a crashed server left are removed first.
bool DoStartServer(std::uint16_t port, std::uint32_t address = 0);

// Serves clients until the server goes down: the halt value then, false
// when the server failed first.
bool clientLoopRun(ct_Connection& conn, bool& halt);
// Serves one client: whether its session ended well ("closeConnection" or
// "quit" with a clean close, "haltServer", or a broken connection right
// after "serveralive"); `halt` is set by "haltServer".
bool commandLoopRun(ct_Connection& conn, bool& halt);
// Reads the session's first line: true when it was the password and
// "password ok" was sent.
bool checkPassword(ct_Connection& conn);
// Carries out one command line: whether it succeeded.
bool execCmd(ct_Connection& conn, const std::string& command);

// The console banner: the text framed by lines of `frame`, each frame line
// preceded by a line feed, one more line feed at the end.
void WriteBanner(const std::string& text, const std::string& frame);
