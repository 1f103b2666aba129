#include "Connection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>

#include "ServerLimits.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/interrupt.h"
#include "platform/winsock.h"

namespace {

constexpr int kTraffic = 4;
constexpr int kState = 5;
constexpr int kAccepted = 7;

// Room for a line and what the next receive may bring beyond it, so that a
// line followed by a block needs few receives.
constexpr std::size_t kInputCapacity = 65536;
constexpr std::size_t kDrainBuffer = 1024;

std::string Title(int line, const char* function) { return ServerTitle("Connection", line, function); }

void Log(int line, const char* function, const std::string& text, int level) {
  WriteLog(Title(line, function), text, level);
}

// The receive limit to set on a socket when `left` remains: the time left,
// at least a millisecond (0 would mean no limit).
std::uint32_t LimitFor(std::chrono::steady_clock::duration left) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<std::uint32_t>(std::clamp<long long>(milliseconds, 1, UINT_MAX));
}

bool SetReceiveLimit(SOCKET socket, std::uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// "a.b.c.d:port" of an address in network byte order.
std::string AddressText(std::uint32_t address, std::uint16_t port) {
  unsigned char bytes[4];
  std::memcpy(bytes, &address, sizeof bytes);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]) + ":" + std::to_string(port);
}

// A socket error's text as part of a sentence: "address already in use".
std::string Reason(int code) {
  std::string text = ct_Connection::SocketErrorName(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

// The input buffer holds only what a receive put there: it is not cleared.
ct_Connection::ct_Connection()
    : m_readWait(ClientReadWait()), m_input(std::make_unique_for_overwrite<char[]>(kInputCapacity)) {
  Initialize();
}

ct_Connection::~ct_Connection() {
  if (m_clientSocket != INVALID_SOCKET) closesocket(m_clientSocket);
  if (m_listenSocket != INVALID_SOCKET) closesocket(m_listenSocket);
  m_clientSocket = INVALID_SOCKET;
  m_listenSocket = INVALID_SOCKET;
  Cleanup();
}

bool ct_Connection::Initialize() {
  if (m_libraryStarted) return true;
  WSADATA data;
  const int result = WSAStartup(MAKEWORD(1, 1), &data);
  if (result != 0) {
    socketError(Title(__LINE__, "ct_Connection::Initialize"),
                ErrorText("WSAStartup()", "WSAStartup() returned error code: " + std::to_string(result) + "\n"));
    return false;
  }
  m_libraryStarted = true;
  return true;
}

bool ct_Connection::Cleanup() {
  Log(__LINE__, "ct_Connection::Cleanup", "Cleaning up...", kTraffic);
  // Only a start this connection made is released: another connection's
  // sockets keep working.
  if (!m_libraryStarted) return true;
  m_libraryStarted = false;
  if (WSACleanup() != 0) {
    socketError(Title(__LINE__, "ct_Connection::Cleanup"), ErrorText("WSACleanup()", ""));
    return false;
  }
  return true;
}

int ct_Connection::startServer(std::uint16_t port, std::uint32_t address) {
  const char* const function = "ct_Connection::startServer";
  Log(__LINE__, function, "Starting server...", kState);
  m_startFailure.clear();
  Cleanup();
  Initialize();
  if (m_listenSocket != INVALID_SOCKET) closesocket(m_listenSocket);

  m_listenSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m_listenSocket == INVALID_SOCKET) {
    m_startFailure = "cannot make a socket: " + Reason(WSAGetLastError());
    socketError(Title(__LINE__, function), ErrorText("Failed socket()", ""));
    m_status = ec_ServerDown;
    return 1;
  }

  m_port = port ? port : kDefaultPort;
  const std::string where = AddressText(address, m_port);
  // The reason is taken before the log calls, which may change the error.
  const auto failStart = [&](int line, const char* reason) {
    const int code = WSAGetLastError();
    m_startFailure = "cannot listen on " + where + ": " + Reason(code);
    socketError(Title(line, function), ErrorText(reason, ""));
    Log(line, function, "Cannot listen on " + where + ": " + Reason(code), kAccepted);
    haltServer();
    return 1;
  };
  sockaddr_in name{};
  name.sin_family = AF_INET;
  name.sin_addr.s_addr = address;
  name.sin_port = htons(m_port);
  if (bind(m_listenSocket, reinterpret_cast<const sockaddr*>(&name), sizeof name) == SOCKET_ERROR) {
    return failStart(__LINE__, "Failed bind()");
  }
  // One client is served at a time; the others wait in the order they came.
  if (listen(m_listenSocket, ListenBacklog()) == SOCKET_ERROR) return failStart(__LINE__, "Failed listen()");
  Log(__LINE__, function, "Listening on " + where, kAccepted);
  m_status = ec_ServerUp;
  return 0;
}

int ct_Connection::waitForClient() {
  const char* const function = "ct_Connection::waitForClient";
  if (m_status < ec_ServerUp) {
    socketError(Title(__LINE__, function), "Server not started yet!");
    return 1;
  }
  if (IsConnected()) {
    Log(__LINE__, function, "Warning: already connected!", kState);
  } else {
    Log(__LINE__, function, "Not already connected -> OK", kTraffic);
  }
  m_status = ec_ServerWaiting;
  Log(__LINE__, function, "Waiting for a connection...", kState);

  sockaddr_in peer{};
  int peerLength = sizeof peer;
  const SOCKET client = accept(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (client == INVALID_SOCKET) {
    ReportFailure(Title(__LINE__, function), "Accept connection");
    closeClient();
    return 1;
  }
  AttachClient(client);
  m_peerAddress = peer.sin_addr.s_addr;
  m_peerText = AddressText(peer.sin_addr.s_addr, ntohs(peer.sin_port));
  Log(__LINE__, function, "Accepted connection from " + m_peerText, kAccepted);
  return 0;
}

void ct_Connection::AttachClient(SOCKET client) {
  // A client left from before would otherwise stay open for good.
  if (m_clientSocket != INVALID_SOCKET && m_clientSocket != client) closesocket(m_clientSocket);
  m_clientSocket = client;
  // A client that stops reading holds a send no longer than one that stops
  // sending commands holds its session.
  const DWORD sendLimit = LimitFor(SessionIdleLimit());
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimit), sizeof sendLimit);
  if (const int sendBuffer = ClientSendBuffer()) {
    setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof sendBuffer);
  }
  // Every line is an answer the client waits for: it leaves at once, not
  // held back until the client acknowledges what went before (the end of a
  // file's blocks and the line after them would otherwise wait for the
  // client's delayed acknowledgement).
  const BOOL noDelay = TRUE;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  m_status = ec_ClientConnected;
  m_firstLinePending = true;
  m_receiveLimitSet = 0;
  m_peerAddress = 0;
  m_peerText = "(not from the network)";
  m_readWait = ClientReadWait();
  m_timedOut = false;
  m_peerEnded = false;
  ForgetInput();
}

bool ct_Connection::closeClient() {
  const char* const function = "ct_Connection::closeClient";
  if (!IsConnected()) Log(__LINE__, function, "Warning: not connected!", kState);
  if (m_clientSocket == INVALID_SOCKET) return true;
  Log(__LINE__, function, "Shutting connection down...", kState);
  const bool closed = GracefulClose(m_clientSocket);
  if (closed) {
    Log(__LINE__, function, "Connection is down", kState);
  } else {
    socketError(Title(__LINE__, function), ErrorText("Shutdown connection", ""));
  }
  m_clientSocket = INVALID_SOCKET;
  m_status = ec_ServerUp;
  ForgetInput();
  return !closed;
}

bool ct_Connection::haltServer() {
  const char* const function = "ct_Connection::haltServer";
  if (!IsConnected()) Log(__LINE__, function, "Warning: not connected!", kState);
  closeClient();
  if (!IsServerOk()) Log(__LINE__, function, "Warning: server not ok!", kState);
  if (m_listenSocket != INVALID_SOCKET) closesocket(m_listenSocket);
  m_listenSocket = INVALID_SOCKET;
  m_status = ec_ServerDown;
  return !Cleanup();
}

bool ct_Connection::GracefulClose(SOCKET socket) {
  if (shutdown(socket, SD_SEND) == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    closesocket(socket);
    WSASetLastError(error);
    return false;
  }
  // The peer sees our end of the stream; what it still sends is read and
  // dropped, so that closing does not reset the connection, for a while.
  const Clock::time_point deadline = Clock::now() + CloseDrainWait();
  char drained[kDrainBuffer];
  for (;;) {
    const int got = ReceiveWithin(socket, drained, sizeof drained, deadline);
    if (got <= 0) break;
    std::cerr << "FYI, received " << got << " unexpected bytes during shutdown.\n";
  }
  return closesocket(socket) == 0;
}

bool ct_Connection::IsConnected() {
  if (m_status >= ec_ClientConnected && m_clientSocket != INVALID_SOCKET && m_listenSocket != INVALID_SOCKET) {
    return true;
  }
  Log(__LINE__, "ct_Connection::IsConnected",
      std::string("STATUS: ") + (m_status < ec_ClientConnected ? "NOT connected!" : "connected") +
          "\t(CLIENT: " + (m_clientSocket != INVALID_SOCKET ? "connected" : "NOT connected!") +
          "\tSERVER: " + (m_listenSocket != INVALID_SOCKET ? "ok" : "NOT ok!") + ")",
      kTraffic);
  return false;
}

bool ct_Connection::IsServerOk() {
  if (m_status >= ec_ServerUp && m_listenSocket != INVALID_SOCKET) return true;
  Log(__LINE__, "ct_Connection::IsServerOk",
      std::string("STATUS: ") + (m_status < ec_ServerUp ? "DOWN!" : "up") +
          "\t(SERVER: " + (m_listenSocket != INVALID_SOCKET ? "ok" : "NOT ok!") + ")",
      kTraffic);
  return false;
}

const char* ct_Connection::StatusName(int status) {
  static constexpr const char* kNames[] = {"Undefined", "Server down", "Server up", "Server waiting",
                                           "Server connected to client"};
  return status >= 0 && status < 5 ? kNames[status] : "";
}

std::string ct_Connection::readLine(bool strip, char terminator) {
  const char* const function = "ct_Connection::readLine";
  if (m_status < ec_ClientConnected) {
    socketError(Title(__LINE__, function), "Not connected to client!");
    return "";
  }
  const Clock::time_point deadline = Clock::now() + m_readWait;
  m_peerEnded = false;
  std::size_t take = 0;
  for (;;) {
    const char* const begin = m_input.get() + m_inputBegin;
    const std::size_t available = m_inputEnd - m_inputBegin;
    const std::size_t window = std::min(available, kMaxLine);
    if (const void* end = std::memchr(begin, terminator, window)) {
      take = static_cast<std::size_t>(static_cast<const char*>(end) - begin) + 1;
      break;
    }
    if (available >= kMaxLine) {
      take = kMaxLine;
      break;
    }
    const int got = FillInput(deadline);
    if (got == SOCKET_ERROR) {
      FailClient(Title(__LINE__, function), "Failed recv()");
      return "";
    }
    if (got == 0) {
      // The peer has closed its side: what it sent last is its last line.
      take = available;
      m_peerEnded = available == 0;
      break;
    }
  }
  const char* const line = m_input.get() + m_inputBegin;
  // The text ends at a zero byte, as a C string would.
  std::string text(line, strnlen(line, take));
  m_inputBegin += take;
  if (strip && !text.empty() && text.back() == terminator) text.pop_back();

  if (m_firstLinePending) {
    // The first line of a session is the password.
    m_firstLinePending = false;
    Log(__LINE__, function, "READ:\t(first line of the session, " + std::to_string(text.size()) + " bytes)", kTraffic);
  } else {
    Log(__LINE__, function, "READ:\t" + text, kTraffic);
  }
  return text;
}

bool ct_Connection::writeLine(const std::string& text, bool append, char terminator) {
  const char* const function = "ct_Connection::writeLine";
  if (m_status < ec_ClientConnected) {
    socketError(Title(__LINE__, function), "Not connected to client!");
    return false;
  }
  std::string line = text;
  if (append && !line.empty() && line.back() != terminator) line.push_back(terminator);
  if (!SendAll(line.data(), line.size())) {
    FailClient(Title(__LINE__, function), "Failed send()");
    return false;
  }
  Log(__LINE__, function, "WRITE:\t" + line, kTraffic);
  return true;
}

void ct_Connection::FailClient(const std::string& title, const char* reason) {
  m_timedOut = WSAGetLastError() == WSAETIMEDOUT;
  ReportFailure(title, reason);
  closeClient();
}

void ct_Connection::ReportFailure(const std::string& title, const char* reason) {
  if (WSAGetLastError() == WSAEINTR && xtplatform::InterruptRequested() != 0) {
    WriteLog(title, std::string(reason) + ": ended, the server is stopping", kState);
    return;
  }
  socketError(title, ErrorText(reason, ""));
}

bool ct_Connection::SendAll(const char* data, std::size_t size) {
  std::size_t sent = 0;
  // An empty text still makes one (empty) send, which finds a broken client.
  do {
    const int count = static_cast<int>(std::min<std::size_t>(size - sent, INT_MAX));
    const int put = send(m_clientSocket, data + sent, count, 0);
    if (put == SOCKET_ERROR || (put == 0 && count > 0)) return false;
    sent += static_cast<std::size_t>(put);
  } while (sent < size);
  return true;
}

int ct_Connection::FillInput(Clock::time_point deadline) {
  if (m_inputBegin > 0) {
    std::memmove(m_input.get(), m_input.get() + m_inputBegin, m_inputEnd - m_inputBegin);
    m_inputEnd -= m_inputBegin;
    m_inputBegin = 0;
  }
  const int got = ReceiveWithin(m_clientSocket, m_input.get() + m_inputEnd, kInputCapacity - m_inputEnd, deadline);
  if (got > 0) m_inputEnd += static_cast<std::size_t>(got);
  return got;
}

void ct_Connection::ForgetInput() {
  m_inputBegin = 0;
  m_inputEnd = 0;
}

int ct_Connection::ReceiveWithin(SOCKET socket, char* into, std::size_t size, Clock::time_point deadline) {
  const int count = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  const bool tracked = socket == m_clientSocket;
  bool endedEarly = false;
  for (;;) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      WSASetLastError(WSAETIMEDOUT);
      return SOCKET_ERROR;
    }
    // The limit in force is kept while it ends at most a hundredth of the
    // time left after the deadline, so that back-to-back reads cost no
    // extra call; one that ended early is set anew.
    const std::uint32_t limit = LimitFor(left);
    const std::uint32_t current = tracked ? m_receiveLimitSet : 0;
    if (endedEarly || current == 0 || current > limit + limit / 100) {
      const bool set = SetReceiveLimit(socket, limit);
      if (tracked) m_receiveLimitSet = set ? limit : 0;
    }
    const int got = recv(socket, into, count, 0);
    if (got != SOCKET_ERROR || WSAGetLastError() != WSAETIMEDOUT) return got;
    endedEarly = true;
  }
}
