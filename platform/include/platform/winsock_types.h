// Platform layer: the socket handle type of the Winsock interface, apart from
// its calls, so that a header can name a socket without bringing in the
// Winsock declarations (which must not meet the POSIX socket headers in one
// translation unit; see winsock.h).
#pragma once

// A socket is a POSIX file descriptor here.
using SOCKET = int;

inline constexpr SOCKET INVALID_SOCKET = ~0;
inline constexpr int SOCKET_ERROR = -1;
