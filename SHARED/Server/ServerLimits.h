// What the conversion server grants one client, in one place: how long it
// waits for a password, for commands and for a line or block of a job, how
// long a closing client may still send, how many bytes one uploaded file may
// take on the wire and once inflated, how many clients may wait for their
// turn, and how long an address waits after repeated wrong passwords. The
// host's command line sets each (xthost --server-limit), through the platform
// hooks (ServerLimits in hooks.h); tests lower them the same way.
#pragma once

#include <chrono>
#include <cstdint>

// A client whose first line does not come within this long is closed.
std::chrono::milliseconds PasswordWait();
// The waits of one session for its commands, added up, may last this long;
// the session that reaches it is closed. A send that makes no progress for
// this long fails too.
std::chrono::milliseconds SessionIdleLimit();
// A client that sends no line or block of a job for this long is closed as
// a failed read.
std::chrono::milliseconds ClientReadWait();
// After the server's side is shut down, the client's last bytes are read and
// dropped for at most this long before the socket is closed.
std::chrono::milliseconds CloseDrainWait();
// Bytes of one uploaded file: those received, and those inflated from them.
std::uint64_t UploadLimit();
// Clients that the system keeps waiting, in their order, while one is served.
int ListenBacklog();
// The first wait of an address after repeated wrong passwords (it doubles
// with each further one).
std::chrono::milliseconds WrongPasswordWait();
// The send buffer of a client's socket in bytes; 0 leaves it to the system,
// which grows it as a transfer needs.
int ClientSendBuffer();
