#include "ServerLimits.h"

#include "platform/hooks.h"

namespace {

// Long enough for a person typing at a console client; a client that is gone
// without closing does not hold the server for good.
constexpr std::chrono::milliseconds kClientReadWait = std::chrono::minutes(10);
// A client that keeps sending after the close cannot hold the server.
constexpr std::chrono::milliseconds kCloseDrainWait = std::chrono::seconds(5);
// Far above any document the host opens; an endless or inflating upload cannot
// fill the disk.
constexpr std::uint64_t kUploadLimit = std::uint64_t{1} << 30;

}  // namespace

std::chrono::milliseconds ClientReadWait() {
  const std::uint32_t lowered = xtplatform::GetHooks().serverLimits.readWaitMs;
  return lowered ? std::chrono::milliseconds(lowered) : kClientReadWait;
}

std::chrono::milliseconds CloseDrainWait() {
  const std::uint32_t lowered = xtplatform::GetHooks().serverLimits.drainMs;
  return lowered ? std::chrono::milliseconds(lowered) : kCloseDrainWait;
}

std::uint64_t UploadLimit() {
  const std::uint64_t lowered = xtplatform::GetHooks().serverLimits.uploadBytes;
  return lowered ? lowered : kUploadLimit;
}
