// The host replacement: loads plug-ins from an application folder the way the
// real host does (activation, code requests, registration), keeps their
// callbacks by code and priority, runs the event loop and shuts them down.
// One Host is current at a time; the C entry points it hands to plug-ins find
// it through Host::Current().
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Faults.h"
#include "core/Journal.h"
#include "tables/TableRegistry.h"
#include "xtapi/resources.h"
#include "xtapi/xtapi.h"

namespace xthost {

class UiRecorder;
namespace model {
struct HostState;
}

class Host {
 public:
  struct Options {
    std::filesystem::path appFolder;  // holds XTensions/ with the plug-ins
    Faults faults;
  };

  explicit Host(Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* Current();

  // Loads every XTensions/*.xnt in name order; true when at least one loaded
  // and every activation and registration succeeded.
  bool LoadPlugins();
  // Loads one plug-in file; false (with a journal entry and an error text)
  // when it cannot be opened or its activation or registration fails.
  bool LoadPlugin(const std::filesystem::path& file);
  // Activates a plug-in whose activation entry is already in this process
  // (linked into the executable), exactly as a loaded one. Such a plug-in
  // cannot be unloaded: `unload` (when given) stands in for that and must
  // make it forget this host.
  using ActivateEntry = xtapi::XTStatus (*)(xtapi::XTActivationRec*);
  bool LoadLinkedPlugin(const std::string& name, ActivateEntry activate, void (*unload)() = nullptr);

  // Calls every handler registered for the record's code, lowest priority
  // value first; answers the first non-zero status, else 0.
  xtapi::XTStatus SendCallback(void* record);
  // Sends idle calls until a plug-in asks to quit or `maxCalls` were made;
  // answers the number of calls made.
  int RunIdle(int maxCalls);
  // Sends shut-down (code 4) once; with `unload`, also unloads the plug-ins.
  void Shutdown(bool unload = true);
  void Unload();

  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  Journal& GetJournal() { return journal_; }
  const Journal& GetJournal() const { return journal_; }
  TableRegistry& Tables() { return tables_; }
  Faults& GetFaults() { return options_.faults; }
  UiRecorder& Ui() { return *ui_; }
  // The documents and everything else the host keeps for the plug-ins.
  model::HostState& State() { return *state_; }
  const std::filesystem::path& AppFolder() const { return options_.appFolder; }
  const std::string& LastError() const { return lastError_; }
  void SetError(std::string text) { lastError_ = std::move(text); }

  // Entry points handed to plug-ins (see the .cpp); public for the C thunks.
  struct Registration {
    std::uint32_t code;
    xtapi::XTCallbackHandler handler;
    std::uint32_t priority;
    std::uint64_t order;
  };
  void AddCallback(std::uint32_t code, xtapi::XTCallbackHandler handler, std::uint32_t priority);
  std::uint32_t NextCustomCode(bool& refused);

  // Module resources opened by plug-ins: a handle (1-based) per open module.
  std::uint32_t OpenModule(xtapi::XTModuleHandle module);
  bool CloseModule(std::uint32_t handle);
  const xtapi::XTResource* FindResource(std::uint32_t type, std::int32_t id) const;
  int NextTableRequest(std::uint32_t tableCode) { return ++tableRequests_[tableCode]; }

  // A loaded plug-in (its library and the records it keeps pointers into).
  struct Plugin;

 private:
  bool Activate(Plugin& loaded, ActivateEntry activate);

  Options options_;
  Journal journal_;
  TableRegistry tables_;
  std::unique_ptr<UiRecorder> ui_;
  std::unique_ptr<model::HostState> state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::multimap<std::uint32_t, Registration> callbacks_;
  std::map<std::uint32_t, int> tableRequests_;
  std::vector<xtapi::XTModuleHandle> openModules_;
  std::uint64_t registrationOrder_ = 0;
  int codeRequests_ = 0;
  std::uint32_t nextCode_ = 0x1000;
  bool quitRequested_ = false;
  bool shutDown_ = false;
  std::string lastError_;
};

}  // namespace xthost
