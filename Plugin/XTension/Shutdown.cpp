/*
 * Shutdown runs ReleaseCBManager and DeinitDurno, closes the module resources through the host
 * table entry when there is one, then zeroes the resource handle.
 */
#include "XTension/CBManager.h"
#include "XTension/Durno.h"
#include "XTension/HostTables.h"
#include "XTension/ModuleResources.h"

XTStatus ShutdownCallBack(void*) {
  try {
    ReleaseCBManager();
    DeinitDurno();
    if (const auto close = xtapi::TableEntry<xtapi::xrne::CloseResourcesFn>(
            host_tables::Table<xtapi::xrne::kCode>(), xtapi::xrne::kCloseResources)) {
      close(ModuleResourceHandle());
    }
    ModuleResourceHandle() = 0;
  } catch (...) {
  }
  // Any exception is swallowed, so the host always gets 0.
  return 0;
}
