// What the conversion server grants one client, in one place: how long it
// waits for a line or a block, how long a closing client may still send, and
// how many bytes one uploaded file may take on the wire and once inflated.
// Tests lower each through the platform hooks (ServerLimits in hooks.h).
#pragma once

#include <chrono>
#include <cstdint>

// A client that sends nothing for this long is closed as a failed read.
std::chrono::milliseconds ClientReadWait();
// After the server's side is shut down, the client's last bytes are read and
// dropped for at most this long before the socket is closed.
std::chrono::milliseconds CloseDrainWait();
// Bytes of one uploaded file: those received, and those inflated from them.
std::uint64_t UploadLimit();
