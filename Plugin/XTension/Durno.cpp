/*
 * Builds and tears down the plug-in object. The constructor creates the nineteen action objects,
 * loads the plug-in options, starts either the server log or the batch settings, installs the idle
 * callback and the menus, and connects buttons to their listeners. InitDurno stores the object in
 * a function-local static and reports whether OLE came up. DeinitDurno closes the server log
 * before releasing the object.
 */
#include "XTension/Durno.h"

#include <exception>

#include "BatchModeMark.h"
#include "BatchSettings.h"
#include "CnvTools/PathFunctions.h"
#include "LogMemoryReport.h"
#include "PluginOptions.h"
#include "XTension/CBAdapter.h"
#include "XTension/CBManager.h"
#include "XTension/DurnoInterface.h"
#include "XTension/IdleAction.h"
#include "XTension/Menus.h"
#include "XTension/Swing.h"

namespace {

using Swing::AbstractButton;
using Swing::ActionAdapter;
using Swing::ActionListener;

// Creates a T and keeps it only through the common RefObject base, so every action fits one array.
template <typename T>
Ref<RefObject> Make() {
  return Ref<RefObject>(MakeRef<T>());
}

template <typename T, int N>
Ref<ActionListener<T>> Listener() {
  return Ref<ActionListener<T>>(ActionAdapter<T, N>::Instance());
}

Ref<Durno>& TheDurno() {
  static Ref<Durno> object;
  return object;
}

}  // namespace

Durno::Durno()
    : actions_{
          Make<ActionAdapter<XTVoidRec*, 1>>(),   Make<ActionAdapter<XTVoidRec*, 4>>(),
          Make<AbstractButton<XTVoidRec*, 5>>(),  Make<AbstractButton<XTVoidRec*, 6>>(),
          Make<AbstractButton<XTVoidRec*, 7>>(),  Make<ActionAdapter<XTVoidRec*, 9>>(),
          Make<ActionAdapter<XTVoidRec*, 13>>(),  Make<ActionAdapter<XTVoidRec*, 14>>(),
          Make<AbstractButton<XTVoidRec*, 10>>(), Make<AbstractButton<XTVoidRec*, 8>>(),
          Make<ActionAdapter<XTVoidRec*, 11>>(),  Make<ActionAdapter<XTIdleRec*, 12>>(),
          Make<ActionAdapter<XTIdleRec*, 19>>(),  Make<AbstractButton<XTVoidRec*, 15>>(),
          Make<AbstractButton<XTVoidRec*, 16>>(), Make<ActionAdapter<XTVoidRec*, 17>>(),
          Make<ActionAdapter<XTIdleRec*, 18>>(),  Make<ActionAdapter<XTVoidRec*, 36>>(),
          Make<ActionAdapter<XTVoidRec*, 34>>(),
      } {
  // Options are read first. When they fail to load, server stays false and no batch settings are
  // loaded, but the callbacks, menus and listeners are still installed.
  bool server = false;
  if (GlobalPluginOptions().Load("")) {
    server = DurnoInterface::Instance().IsServerMode();
    if (server) {
      DurnoInterface::Instance().InitServerLog();
    } else {
      BatchSettings::Instance().Load();
    }
  }

  CBManager::SetCallBack(xtapi::kIdleCode, MakeRef<CBAdapter>());
  InstallMenus();

  using V = XTVoidRec*;
  // Buttons 15 and 16 share listener 17, and buttons 10 and 8 share listener 11. Listener 1 is
  // added to every button after its own listener.
  Swing::AddListener<V, 5>(Listener<V, 9>());
  Swing::AddListener<V, 6>(Listener<V, 13>());
  Swing::AddListener<V, 7>(Listener<V, 14>());
  Swing::AddListener<V, 10>(Listener<V, 11>());
  Swing::AddListener<V, 8>(Listener<V, 11>());
  Swing::AddListener<V, 15>(Listener<V, 17>());
  Swing::AddListener<V, 16>(Listener<V, 17>());
  Swing::AddListener<V, 15>(Listener<V, 1>());
  Swing::AddListener<V, 16>(Listener<V, 1>());
  Swing::AddListener<V, 5>(Listener<V, 1>());
  Swing::AddListener<V, 6>(Listener<V, 1>());
  Swing::AddListener<V, 7>(Listener<V, 1>());
  Swing::AddListener<V, 10>(Listener<V, 1>());
  Swing::AddListener<V, 8>(Listener<V, 1>());

  using I = XTIdleRec*;
  // In server mode, idle listener 19 is attached to 31 and no batch is started.
  if (server) {
    Swing::AddListener<I, 31>(Listener<I, 19>());
    return;
  }
  const std::string batchFile = BatchSettings::Instance().GetFileName();
  if (!batchFile.empty()) {
    // The folder is everything before the last backslash: "C:\b\run.txt" gives "C:\b". A name
    // without a backslash gives an empty folder, which is then passed to pathExists.
    const auto slash = batchFile.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : batchFile.substr(0, slash);
    if (pathExists(folder)) {
      BatchSettings::Instance().SetWaitOnIdleRun(true);
      StartBatch();
      Swing::AddListener<I, 31>(Listener<I, 19>());
    }
  }
}

Durno::~Durno() {
  // Only a marker this process claimed earlier is cleared; none is claimed now.
  if (HoldsBatchModeMark()) ClearBatchModeMark();
  // Actions are released last-created first. ole_ is declared before actions_, so it is destroyed
  // after all of them.
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) it->Reset();
}

bool InitDurno() {
  try {
    // If construction throws, TheDurno is unchanged. If a later step throws, the object is kept
    // and false is still returned.
    TheDurno() = MakeRef<Durno>();
    LogMemoryReport(DurnoTitle(591, "InitDurno"));
    // An OLE failure does not throw in the constructor; it is reported here as false.
    return TheDurno()->OleReady();
  } catch (...) {
    return false;
  }
}

void DeinitDurno() {
  // The server log is closed while the plug-in object still exists.
  DurnoInterface::Instance().CloseServerLog();
  LogMemoryReport(DurnoTitle(600, "DeinitDurno"));
  TheDurno().Reset();
}
