// Platform layer: the Winsock calls the conversion server makes, over POSIX
// sockets. The names, types, constants and error numbers are Winsock's; each
// call sets the thread's last socket error (WSAGetLastError) from errno,
// mapped to the Winsock numbers. Blocking sockets behave as Winsock's do:
// send returns only when every byte was handed over (never raising SIGPIPE),
// a call interrupted by a signal is retried, a listener may bind again at
// once a port whose last connections are still closing, and a receive that
// waits longer than SO_RCVTIMEO fails with WSAETIMEDOUT (a send, after
// SO_SNDTIMEO without progress). Once the process was asked to stop
// (interrupt.h), accept, recv and send fail with WSAEINTR, also one that was
// waiting already. Faults are injectable through the platform hooks
// (hooks.h, NetFaults).
//
// These declarations share their names with the POSIX socket calls: a
// translation unit includes either this header or <sys/socket.h>, never both.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "platform/winsock_types.h"

// Version 1.1, the one the server asks for.
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

struct in_addr {
  std::uint32_t s_addr;  // network byte order
};

struct sockaddr {
  unsigned short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  unsigned short sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};

inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr std::uint32_t INADDR_ANY = 0;
inline constexpr std::uint32_t INADDR_LOOPBACK = 0x7f000001;

// shutdown
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// recv flags
inline constexpr int MSG_PEEK = 0x2;
inline constexpr int MSG_WAITALL = 0x8;

// setsockopt: options of level SOL_SOCKET. SO_RCVTIMEO and SO_SNDTIMEO take
// a DWORD of milliseconds (0: wait without limit); SO_REUSEADDR a BOOL;
// SO_SNDBUF an int of bytes (the system may round it up).
inline constexpr int SOL_SOCKET = 0xffff;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_SNDTIMEO = 0x1005;
inline constexpr int SO_RCVTIMEO = 0x1006;
// Level IPPROTO_TCP: TCP_NODELAY takes a BOOL (on: small sends leave at once).
inline constexpr int TCP_NODELAY = 0x0001;

// Winsock error numbers (WSAGetLastError).
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;

// Library start and stop, counted per process: every successful WSAStartup
// needs one WSACleanup. A version below 1.1 is refused (WSAVERNOTSUPPORTED);
// WSAStartup returns its error, WSACleanup fails with WSANOTINITIALISED when
// nothing is started. socket() needs the library started.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
// At most `length` bytes; 0 when the peer has closed its side.
int recv(SOCKET s, char* buffer, int length, int flags);
// All `length` bytes unless the call fails (or a fault shortens it).
int send(SOCKET s, const char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int setsockopt(SOCKET s, int level, int option, const char* value, int valueLength);

unsigned short htons(unsigned short value);
unsigned short ntohs(unsigned short value);
std::uint32_t htonl(std::uint32_t value);
std::uint32_t ntohl(std::uint32_t value);
// The dotted form of an address, in a buffer of the calling thread that the
// next call reuses.
char* inet_ntoa(in_addr address);
