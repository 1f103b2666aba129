// Resource table: opening and closing a plug-in module's resources.
#include "core/Host.h"
#include "tables/BuiltinTables.h"
#include "xtapi/tables.h"

namespace xthost {
namespace {

// A null output pointer is reported as kNotAvailable, not as a parameter error, and the second
// argument is ignored. A zero handle from OpenModule means refusal.
xtapi::XTStatus OpenResources(xtapi::XTModuleHandle module, std::uint32_t, std::uint32_t* resourceHandle) {
  Host* const host = Host::Current();
  if (!host || !resourceHandle) return xtapi::kNotAvailable;
  const std::uint32_t handle = host->OpenModule(module);
  host->GetJournal().Add("open-resources", handle ? "handle=" + std::to_string(handle) : "refused");
  if (!handle) return xtapi::kNotAvailable;
  *resourceHandle = handle;
  return 0;
}

xtapi::XTStatus CloseResources(std::uint32_t resourceHandle) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  // An unknown handle is journalled as " unknown" and reported as kNotAvailable.
  const bool closed = host->CloseModule(resourceHandle);
  host->GetJournal().Add("close-resources", "handle=" + std::to_string(resourceHandle) + (closed ? "" : " unknown"));
  return closed ? 0 : xtapi::kNotAvailable;
}

}  // namespace

void InstallResourceTable(TableRegistry& tables) {
  // Registered with Define and explicit function-pointer casts rather than DefineEntry.
  tables.Define(xtapi::xrne::kCode, xtapi::xrne::kOpenResources,
                static_cast<xtapi::xrne::OpenResourcesFn>(&OpenResources));
  tables.Define(xtapi::xrne::kCode, xtapi::xrne::kCloseResources,
                static_cast<xtapi::xrne::CloseResourcesFn>(&CloseResources));
}

}  // namespace xthost
