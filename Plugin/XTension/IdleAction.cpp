#include "XTension/IdleAction.h"

#include <cstdint>

#include "BatchModeMark.h"
#include "BatchSettings.h"
#include "DN/ServerSession.h"
#include "PluginOptions.h"
#include "ReportLog.h"
#include "ServerAccess.h"
#include "WriteLog.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostTables.h"
#include "XTension/PendingServices.h"
#include "XTension/Swing.h"
#include "platform/hooks.h"
#include "platform/interrupt.h"

namespace {

// What the first idle call found, and where the server and batch runs stand.
struct IdleState {
  bool firstCallDone = false;
  bool server = false;
  bool orderPending = false;
  bool serverEntered = false;
  bool serverRunning = false;
  bool serverQuitAsked = false;
  bool batchInProgress = false;
  bool batchQuitAsked = false;
};
IdleState state;

std::string Title(int line) {
  return DurnoTitle(line, "Swing::ActionAdapter<struct XTIdleRec *,19>::ActionPerformed");
}

// The server is entered once per run of the host: when it could not start,
// or ended without being halted before any restart, it stays down.
void RunServer() {
  if (state.serverEntered) return;
  WriteLog(Title(173), "Server DOWN", 7);
  state.serverEntered = true;
  WriteLog(Title(179), "DoStartServer[BEFORE]", 2);
  try {
    // A port or address that is no such thing is refused, never replaced by
    // the default port.
    std::string error;
    const auto point = ConfiguredListenPoint(error);
    if (!point) {
      WriteLog(Title(__LINE__), "Server not started: " + error, 7);
      xtplatform::GetHooks().serverReport.startFailure = error;
      return;
    }
    state.serverRunning = true;
    if (!DoStartServer(point->port, point->address)) {
      state.serverRunning = false;
      return;
    }
    WriteLog(Title(197), "Quark shutdown started ...", 7);
    if (!state.serverQuitAsked) {
      AskHostToQuit();
      state.serverQuitAsked = true;
      WriteLog(Title(204), "Quark shutdown complete.", 7);
    }
  } catch (...) {
    state.serverRunning = false;
  }
}

void RunBatch(XTIdleRec* record) {
  if (state.batchInProgress) return;
  BatchSettings& settings = BatchSettings::Instance();
  if (settings.IsActive()) {
    // Two hosts started on one order must not both convert it: the one that
    // claimed the batch-run marker runs it, the other leaves it and ends.
    if (IsBatchModeMarkedElsewhere()) {
      if (!state.batchQuitAsked) {
        WriteLog(Title(__LINE__), "Batch order left to the instance that holds the batch-run marker", 7);
        ReportLog() << "Batch order left to the instance that holds the batch-run marker\n";
        ReportLog().flush();
        AskHostToQuit();
        state.batchQuitAsked = true;
      }
      settings.Forget();
      return;
    }
    // The holder of the marker may have run this order and removed it since
    // this host read it: it removes the order before it gives the marker up.
    // A host that does not hold the marker runs the order only as it stands
    // on disk after that check.
    if (!HoldsBatchModeMark()) settings.Load();
  }
  if (settings.IsActive()) {
    bool ran = false;
    try {
      if (settings.MarkStarted()) state.batchInProgress = true;
      switch (settings.GetMode()) {
        case BatchSettings::kExport: RunBatchExportIdle(record); break;
        case BatchSettings::kImport: RunBatchImportIdle(record); break;
        default: break;
      }
      ran = true;
    } catch (...) {
    }
    if (xtplatform::InterruptRequested() != 0) {
      // The folder run finished the file in hand and stopped: the order is
      // kept aside, to be run again only when someone asks for it.
      const bool kept = settings.InterruptRun();
      ReportLog() << "Batch order interrupted"
                  << (kept ? ", kept as " + BatchSettings::InterruptedPath(settings.GetFileName()) : std::string())
                  << '\n';
      ReportLog().flush();
      if (!state.batchQuitAsked) {
        AskHostToQuit();
        state.batchQuitAsked = true;
      }
    } else {
      settings.UpdateRunState(ran);
    }
    state.batchInProgress = false;
    return;
  }
  if (state.batchQuitAsked) return;
  if (settings.WaitOnIdleRun()) {
    if (settings.Load()) StartBatch();
  } else {
    AskHostToQuit();
    state.batchQuitAsked = true;
  }
}

}  // namespace

template <>
void Swing::ActionAdapter<XTIdleRec*, 19>::ActionPerformed(XTIdleRec* record) {
  if (!state.firstCallDone) {
    state.server = DurnoInterface::Instance().IsServerMode();
    state.orderPending = BatchSettings::Instance().IsRunning();
    state.firstCallDone = true;
  }
  if (state.server) {
    RunServer();
  } else if (state.orderPending) {
    RunBatch(record);
  }
}

void RunBatchExportIdle(XTIdleRec* record) {
  if (const auto action = Swing::ActionAdapter<XTIdleRec*, 12>::Instance()) action->ActionPerformed(record);
}

void RunBatchImportIdle(XTIdleRec* record) {
  if (const auto action = Swing::ActionAdapter<XTIdleRec*, 18>::Instance()) action->ActionPerformed(record);
}

bool StartBatch() {
  BatchSettings& settings = BatchSettings::Instance();
  return settings.IsRunning() && settings.SetActive(true, true, true);
}

XTStatus AskHostToQuit() {
  const auto quit = xtapi::TableEntry<xtapi::xaqf::QuitFn>(host_tables::Table<xtapi::xaqf::kCode>(), xtapi::xaqf::kQuit);
  return quit ? quit() : xtapi::kNotAvailable;
}
