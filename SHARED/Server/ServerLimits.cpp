#include "ServerLimits.h"

#include "platform/hooks.h"

namespace {

using std::chrono::milliseconds;

// Long enough for a client on a slow line to log in; a client that connects
// and says nothing frees the server soon.
constexpr milliseconds kPasswordWait = std::chrono::seconds(30);
// A client's own pauses between commands: far more than any client that
// works through its jobs needs, too little to keep the next clients out for
// long.
constexpr milliseconds kSessionIdleLimit = std::chrono::seconds(60);
// Inside a job the client answers at once; this is room for a slow line.
constexpr milliseconds kClientReadWait = std::chrono::seconds(60);
// A client that keeps sending after the close cannot hold the server.
constexpr milliseconds kCloseDrainWait = std::chrono::seconds(5);
// Far above any document the host opens; an endless or inflating upload cannot
// fill the disk.
constexpr std::uint64_t kUploadLimit = std::uint64_t{1} << 30;
// A burst of clients waits its turn instead of being refused: sessions take
// milliseconds, so a few dozen waiting clients are served within seconds.
constexpr int kListenBacklog = 64;
// Wrong passwords from one address cost seconds, then minutes, once a few
// typing errors are past.
constexpr milliseconds kWrongPasswordWait = std::chrono::seconds(1);

milliseconds Setting(std::uint32_t set, milliseconds fallback) { return set ? milliseconds(set) : fallback; }

const xtplatform::ServerLimits& Set() { return xtplatform::GetHooks().serverLimits; }

}  // namespace

milliseconds PasswordWait() { return Setting(Set().passwordWaitMs, kPasswordWait); }
milliseconds SessionIdleLimit() { return Setting(Set().idleMs, kSessionIdleLimit); }
milliseconds ClientReadWait() { return Setting(Set().readWaitMs, kClientReadWait); }
milliseconds CloseDrainWait() { return Setting(Set().drainMs, kCloseDrainWait); }
milliseconds WrongPasswordWait() { return Setting(Set().passwordDelayMs, kWrongPasswordWait); }

std::uint64_t UploadLimit() { return Set().uploadBytes ? Set().uploadBytes : kUploadLimit; }

int ListenBacklog() { return Set().backlog ? static_cast<int>(Set().backlog) : kListenBacklog; }

int ClientSendBuffer() { return static_cast<int>(Set().sendBufferBytes); }
