// Memory table: host memory handles.
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/handles.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The host has no memory left (the status of a refused allocation).
constexpr XTStatus kMemoryFull = -108;

// Null when there is no host or the handle is unknown.
std::vector<std::uint8_t>* Bytes(std::uint32_t handle) {
  Host* const host = Host::Current();
  return host ? host->State().objects.handles.Find(handle) : nullptr;
}

// The output is zeroed first, so every refusal after the null check leaves handle 0. A zero handle
// from the store means the allocation was refused, and it maps to kMemoryFull.
XTStatus NewHandle(std::int32_t size, std::uint32_t* handle) {
  Host* const host = Host::Current();
  if (!host || !handle) return xtapi::kParamError;
  *handle = 0;
  if (size < 0) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "new-handle")) return *fault;
  *handle = host->State().objects.NewHandle(static_cast<std::size_t>(size));
  return *handle ? xtapi::kNoError : kMemoryFull;
}

XTStatus DisposeHandle(std::uint32_t handle) {
  Host* const host = Host::Current();
  // Gives a parameter error whenever there is no host or Remove reports false.
  return host && host->State().objects.handles.Remove(handle) ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus GetHandleSize(std::uint32_t handle, std::int32_t* size) {
  const std::vector<std::uint8_t>* const bytes = Bytes(handle);
  if (!bytes || !size) return xtapi::kParamError;
  *size = static_cast<std::int32_t>(bytes->size());
  return xtapi::kNoError;
}

XTStatus SetHandleSize(std::uint32_t handle, std::int32_t size) {
  std::vector<std::uint8_t>* const bytes = Bytes(handle);
  if (!bytes || size < 0) return xtapi::kParamError;
  // Sizes over kMaxHandleSize fail with kMemoryFull and leave the handle unchanged. Shrinking
  // keeps the leading bytes, and growing adds zero bytes.
  if (static_cast<std::size_t>(size) > model::HostObjects::kMaxHandleSize) return kMemoryFull;
  bytes->resize(static_cast<std::size_t>(size));
  return xtapi::kNoError;
}

// The pointer is the vector's storage, so a SetHandleSize that reallocates or a DisposeHandle
// makes it stale.
void* HandleData(std::uint32_t handle) {
  std::vector<std::uint8_t>* const bytes = Bytes(handle);
  return bytes ? bytes->data() : nullptr;
}

XTStatus GetHandleStatistics(std::int32_t* handles, std::int32_t* kilobytes) {
  Host* const host = Host::Current();
  if (!host || !handles || !kilobytes) return xtapi::kParamError;
  std::uint64_t bytes = 0;
  // Summed in 64 bits so that many large handles cannot overflow the total.
  for (const auto& [id, data] : host->State().objects.handles.Items()) bytes += data.size();
  *handles = static_cast<std::int32_t>(host->State().objects.handles.Count());
  *kilobytes = static_cast<std::int32_t>((bytes + 1023) / 1024);
  host->GetJournal().Add("handle-statistics", std::to_string(*handles) + " " + std::to_string(*kilobytes) + " KB");
  return xtapi::kNoError;
}

}  // namespace

void InstallMemoryTable(TableRegistry& tables) {
  DefineEntry<xtapi::xmme::NewHandle>(tables, &NewHandle);
  DefineEntry<xtapi::xmme::DisposeHandle>(tables, &DisposeHandle);
  DefineEntry<xtapi::xmme::GetHandleSize>(tables, &GetHandleSize);
  DefineEntry<xtapi::xmme::SetHandleSize>(tables, &SetHandleSize);
  DefineEntry<xtapi::xmme::HandleData>(tables, &HandleData);
  DefineEntry<xtapi::xmme::GetHandleStatistics>(tables, &GetHandleStatistics);
}

}  // namespace xthost
