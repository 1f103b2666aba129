// The conversion server's TCP end: one listening socket, at most one client
// at a time, and a status. It starts and stops the server, accepts a client,
// exchanges text lines and file-transfer blocks with it and closes it
// gracefully. What the client sends is read through one buffer: bytes that
// one receive brings beyond a line stay for the next line or block, and a
// line is at most 4095 bytes. Every socket failure is logged through
// WriteLog with the system's error text and answered through the results;
// nothing is thrown. All calls block the caller's thread; a read waits for
// at most the read wait (ClientReadWait in ServerLimits.h unless the session
// sets another), and a send that the client does not take fails after
// SessionIdleLimit without progress. Once the process is asked to stop
// (platform/interrupt.h) every read and send fails at once, and the failure
// is logged as the stop it is, not as a socket error.
//
// File-transfer blocks: every block is 31944 bytes on the wire: a flag byte,
// then either a full payload of 31943 bytes (flag 0x01) or a 16-bit
// little-endian length (at most 31941) and the payload. Flag 0x02 marks the
// last block of a file, 0x04 a transfer the sender canceled, 0x08 a payload
// that belongs to one zlib stream spanning the file's blocks.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/winsock_types.h"

namespace file_transfer {

inline constexpr std::size_t kBlockSize = 31944;
inline constexpr std::size_t kFullPayload = kBlockSize - 1;
// A block with a length field: flag and two length bytes before the payload.
inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kMaxCountedPayload = kBlockSize - kHeaderSize;

inline constexpr std::uint8_t kFull = 0x01;
inline constexpr std::uint8_t kLast = 0x02;
inline constexpr std::uint8_t kCanceled = 0x04;
inline constexpr std::uint8_t kCompressed = 0x08;

// One block as it travels: always kBlockSize bytes, the flags first, then a
// full payload, or a little-endian length and that many payload bytes (the
// rest is filler). Made for overwriting, it is not cleared.
struct FileTransferBlock {
  std::array<std::uint8_t, kBlockSize> bytes;

  std::uint8_t Flags() const { return bytes[0]; }
  std::size_t PayloadOffset() const { return (Flags() & kFull) ? 1 : kHeaderSize; }
  // As the block states it: a counted length may reach past the block, which
  // the receiver refuses.
  std::size_t PayloadLength() const {
    return (Flags() & kFull) ? kFullPayload : bytes[1] | (std::size_t{bytes[2]} << 8);
  }
};

// The sender's working buffer: three header bytes, then the payload area. A
// full block goes out from the last header byte (its flag right before the
// payload), any other from the first (flag and length).
struct SendBuffer {
  std::uint8_t bytes[kHeaderSize + kFullPayload];
  std::uint8_t* Payload() { return bytes + kHeaderSize; }
};

}  // namespace file_transfer

class ct_Connection {
 public:
  enum Status : int {
    ec_Undefined = 0,
    ec_ServerDown = 1,
    ec_ServerUp = 2,
    ec_ServerWaiting = 3,
    ec_ClientConnected = 4,
  };
  // The port listened on when startServer is given 0.
  static constexpr std::uint16_t kDefaultPort = 8226;
  // The longest line readLine returns; longer ones come in pieces this long.
  static constexpr std::size_t kMaxLine = 4095;

  // Starts the socket library (Initialize).
  ct_Connection();
  // Closes the client and the listening socket, so that the port can be
  // listened on again at once, and releases the socket library.
  ~ct_Connection();
  ct_Connection(const ct_Connection&) = delete;
  ct_Connection& operator=(const ct_Connection&) = delete;

  // Socket library. Each connection holds at most one start of it.
  bool Initialize();
  bool Cleanup();

  // Server. 0 on success, 1 on failure (port 0 listens on kDefaultPort) on
  // `address` (IPv4 in network byte order, 0 for every local address), with
  // ListenBacklog clients waiting at most. The address and port listened on
  // are logged; a failure says why in StartFailure.
  int startServer(std::uint16_t port, std::uint32_t address = 0);
  // "cannot listen on a.b.c.d:port: " and the reason, after a failed start;
  // "" otherwise.
  const std::string& StartFailure() const { return m_startFailure; }
  // Blocks until a client connects: 0 when one was accepted, 1 otherwise.
  int waitForClient();
  // Failure flag: true when the final Cleanup failed.
  bool haltServer();
  // Failure flag: false when the client was closed cleanly; true when there
  // was no client or the close failed.
  bool closeClient();
  // Serves an already connected socket as the client (a socket pair, or a
  // connection made elsewhere), as if it had been accepted; the connection
  // owns it from now on.
  void AttachClient(SOCKET client);

  // How long each following read of a line or block may wait (ClientReadWait
  // until set; every new client starts with it again).
  void SetReadWait(std::chrono::milliseconds wait) { m_readWait = wait; }
  std::chrono::milliseconds ReadWait() const { return m_readWait; }
  // Whether the last read or send that failed did so because its wait
  // passed.
  bool TimedOut() const { return m_timedOut; }
  // Whether the client had ended its side when the last line was read, so
  // that the line is no line it sent.
  bool PeerEnded() const { return m_peerEnded; }

  // The client's IPv4 address in network byte order (0 for a client that was
  // not accepted from the network), and "a.b.c.d:port" of it.
  std::uint32_t PeerAddress() const { return m_peerAddress; }
  const std::string& PeerText() const { return m_peerText; }

  // Lines. readLine answers "" on any failure; callers pass strip = true and
  // terminator = '\n', and writeLine append = true and '\n'.
  std::string readLine(bool strip, char terminator);
  bool writeLine(const std::string& text, bool append, char terminator);

  bool IsConnected();
  bool IsServerOk();
  int GetCurrentStatus() const { return m_status; }
  std::uint16_t GetPort() const { return m_port; }
  // "Undefined", "Server down", ... for a status value; "" outside 0..4.
  static const char* StatusName(int status);

  // Errors: "SOCKET ERROR - " and the message at level 6 (under the title of
  // socketError when `title` is empty).
  static void socketError(const std::string& title, const std::string& message);
  // The reason's SocketErrorText, and "\tCOMMENT: " with the comment.
  static std::string ErrorText(const std::string& reason, const std::string& comment);
  // "<reason>: <text> (<code>)" at most 255 characters; code 0 takes the
  // thread's last socket error.
  static std::string SocketErrorText(const std::string& reason, int code);
  // The text of a Winsock error number; "unknown error" for others.
  static const char* SocketErrorName(int code);

  // Shuts the sending side down, reads and drops what the peer still sends
  // for at most CloseDrainWait, and closes the socket: true when shut down
  // and closed.
  bool GracefulClose(SOCKET socket);

  // Rewrites the file "ServerAlive" in the folder of the option
  // "ServerAlivePath" with the current date and time; silent on failure.
  static void WriteServerAlive();

  // File-transfer blocks (FileTransfer.cpp). Sends the payload bytes at the
  // start of the buffer's payload area as one block: the bytes carried over
  // to the next block (0 normally), or -1 after a send failure.
  int SendFileTransferBlock(file_transfer::SendBuffer& buffer, std::size_t count, bool last, bool compressed,
                            bool flush);
  // True when the whole file and the end block were sent.
  bool SendFileData(const std::string& path);
  bool SendFileDataCompressed(const std::string& path, int level);
  // True when a whole block arrived.
  bool ReceiveFileTransferBlock(file_transfer::FileTransferBlock& block);
  // True when the file was received up to its last block; `compressed` tells
  // whether the client compressed it. A failed transfer leaves no file.
  bool ReceiveFileData(const std::string& path, bool& compressed);

 private:
  using Clock = std::chrono::steady_clock;

  // One receive on `socket` within the time left before `deadline`: the
  // byte count, 0 at the peer's end, or SOCKET_ERROR (WSAETIMEDOUT once the
  // deadline passed).
  int ReceiveWithin(SOCKET socket, char* into, std::size_t size, Clock::time_point deadline);
  // Sends every byte of `data` to the client: false after a send failure.
  bool SendAll(const char* data, std::size_t size);
  // Makes the buffer hold at least one byte more, within the read wait: the
  // new byte count, 0 at the peer's end, SOCKET_ERROR on failure.
  int FillInput(Clock::time_point deadline);
  void ForgetInput();
  // Reports `reason` under `title` and closes the client, as every failed
  // receive and send does.
  void FailClient(const std::string& title, const char* reason);
  // Reports `reason` under `title`: as a socket error, or as the end of the
  // call when the process is stopping.
  static void ReportFailure(const std::string& title, const char* reason);

  SOCKET m_listenSocket = INVALID_SOCKET;
  SOCKET m_clientSocket = INVALID_SOCKET;
  std::uint16_t m_port = 0;
  int m_status = ec_Undefined;
  std::string m_startFailure;
  std::uint32_t m_peerAddress = 0;
  std::string m_peerText;
  std::chrono::milliseconds m_readWait{0};
  bool m_timedOut = false;
  bool m_peerEnded = false;

  // Whether this connection holds a start of the socket library.
  bool m_libraryStarted = false;
  // The first line of a session holds the password: it is logged by its
  // length only.
  bool m_firstLinePending = false;
  // Received bytes not yet taken: m_input[m_inputBegin, m_inputEnd).
  std::unique_ptr<char[]> m_input;
  std::size_t m_inputBegin = 0;
  std::size_t m_inputEnd = 0;
  // The receive time limit set on the client socket, in milliseconds
  // (0: none set yet).
  std::uint32_t m_receiveLimitSet = 0;
};
