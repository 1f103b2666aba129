/*
 * Stands in for the host: loads plug-in libraries or linked activation entries and takes each
 * through activation, a callback-code request phase and registration, handing it C entry points
 * that find the one live Host through a file-level pointer. Registered handlers are kept in a
 * multimap by code, and SendCallback runs them in priority order. The Faults in the options decide
 * which code, table and identifier requests are refused, and each entry point writes a journal
 * entry. Unload closes open dialogs, then releases the plug-ins in reverse load order and forgets
 * their callbacks and modules.
 */
#include "core/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "model/HostState.h"
#include "tables/BuiltinTables.h"
#include "ui/Dialogs.h"
#include "ui/UiRecorder.h"

namespace xthost {

// Each Plugin sits behind a unique_ptr in plugins_, so the addresses handed to the plug-in
// (activationBlock, level, registration) stay valid as the vector grows.
struct Host::Plugin {
  std::string name;
  void* library = nullptr;
  std::array<unsigned char, xtapi::kActivationBlockSize> activationBlock{};
  xtapi::XTCallbackHandler registrationHandler = nullptr;
  xtapi::XTCallbackHandler codeRequestHandler = nullptr;
  xtapi::XTInterfaceLevel level{};
  xtapi::XTRegistrationRec registration{};  // the plug-in keeps its address
  void (*unloadLinked)() = nullptr;         // a linked plug-in's stand-in for unloading
};

namespace {

// Set by the constructor and cleared by the destructor; each entry point below reaches the host
// only through it.
Host* current = nullptr;
// The plug-in whose activation is running (its registration callbacks land here).
Host::Plugin* activating = nullptr;

// Throws std::logic_error instead of answering null, so an entry point called while no Host exists
// never touches a dead object.
Host& TheHost() {
  if (!current) throw std::logic_error("no current host");
  return *current;
}

// Converts UTF-16 units to UTF-8, stopping at `length` or at the first zero unit, whichever comes
// first. Each unit is encoded on its own in one to three bytes: 0xE9 gives 0xC3 0xA9
// (0xC0|(0xE9>>6), 0x80|(0xE9&0x3F)).
std::string Utf8(const char16_t* text, std::uint32_t length) {
  std::string out;
  for (std::uint32_t i = 0; i < length && text[i]; ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// ---- the entry points handed to plug-ins --------------------------------

xtapi::XTStatus Announce(std::uint32_t value) {
  TheHost().GetJournal().Add("announce", std::to_string(value));
  return 0;
}

// Attaches the handler only to the plug-in whose activation is running; called at any other time
// it is just journalled. The code and flag arguments are ignored.
xtapi::XTStatus RegisterRegistration(xtapi::XTCallbackHandler handler, std::uint32_t, std::uint32_t priority,
                                     std::uint32_t) {
  TheHost().GetJournal().Add("register-registration", "priority=" + std::to_string(priority));
  if (activating) activating->registrationHandler = handler;
  return 0;
}

xtapi::XTStatus RegisterCodeRequest(xtapi::XTCallbackHandler handler, std::uint32_t, std::uint32_t priority,
                                    std::uint32_t) {
  TheHost().GetJournal().Add("register-code-request", "priority=" + std::to_string(priority));
  if (activating) activating->codeRequestHandler = handler;
  return 0;
}

// NextCustomCode runs before the arguments are checked, so a malformed request still counts toward
// refuseCodeRequest and, unless refused, uses up a code. With refuseCodeRequest=2, the first
// request gets 0x1000, the second is refused and the third gets 0x1001.
xtapi::XTStatus RequestCode(std::uint32_t count, std::uint32_t* code) {
  Host& host = TheHost();
  bool refused = false;
  const std::uint32_t assigned = host.NextCustomCode(refused);
  if (refused || count != 1 || !code) {
    host.GetJournal().Add("code-request", "refused");
    return xtapi::kNotAvailable;
  }
  *code = assigned;
  host.GetJournal().Add("code-request", Hex(assigned));
  return 0;
}

xtapi::XTStatus RegisterCallback(std::uint32_t code, xtapi::XTCallbackHandler handler, std::uint32_t,
                                 std::uint32_t priority, std::uint32_t) {
  Host& host = TheHost();
  host.GetJournal().Add("register-callback", "code=" + Hex(code) + " priority=" + std::to_string(priority));
  // The journal entry is written before a null handler is rejected, so refused registrations still
  // show up.
  if (!handler) return xtapi::kNotAvailable;
  host.AddCallback(code, handler, priority);
  return 0;
}

xtapi::XTStatus RegisterIdentifier(std::uint32_t, std::uint32_t* identifier, std::uint32_t) {
  Host& host = TheHost();
  if (!identifier) return xtapi::kNotAvailable;
  // Only the value pointed at is read; a refused identifier is reported as not available and is
  // not stored anywhere.
  const bool refused = host.GetFaults().refusedIdentifiers.count(*identifier) != 0;
  host.GetJournal().Add("register-identifier", Hex(*identifier) + (refused ? " refused" : ""));
  return refused ? xtapi::kNotAvailable : 0;
}

xtapi::XTStatus RequestTable(std::uint32_t tableCode, xtapi::XTTable* table, const std::uint32_t* selectors,
                             std::uint32_t words) {
  Host& host = TheHost();
  // The request is counted before any check, so the k-th request in refusedTableRequests matches
  // even when `table` is null. That early return writes no journal entry.
  const int nth = host.NextTableRequest(tableCode);
  const bool refused = host.GetFaults().refusedTableRequests.count({tableCode, nth}) != 0;
  std::string detail = CodeText(tableCode) + " words=" + std::to_string(selectors ? words : 0);
  if (refused) detail += " refused";
  if (!table) return xtapi::kNotAvailable;
  // When Build answers null for a request that was not refused, the request is logged as malformed
  // and the caller gets kNotAvailable.
  const xtapi::XTTable built = refused ? nullptr : host.Tables().Build(tableCode, selectors, words);
  if (!refused && !built) detail += " malformed";
  host.GetJournal().Add("request-table", detail);
  if (!built) return xtapi::kNotAvailable;
  *table = built;
  return 0;
}

xtapi::XTStatus LookupName(std::uint32_t name, std::uint32_t* result) {
  TheHost().GetJournal().Add("lookup-name", Hex(name));
  if (!result) return xtapi::kNotAvailable;
  *result = name;
  return 0;
}

xtapi::XTStatus LookupTableName(std::uint32_t name, std::uint32_t* tableCode) {
  TheHost().GetJournal().Add("lookup-table-name", Hex(name));
  if (!tableCode) return xtapi::kNotAvailable;
  *tableCode = name;  // the named tables are requested under their own name
  return 0;
}

xtapi::XTStatus ShowText(const char16_t* text, std::uint32_t length) {
  TheHost().GetJournal().Add("show-text",
                             "\"" + (text ? Utf8(text, length) : std::string()) + "\" length=" + std::to_string(length));
  return 0;
}

}  // namespace

// journal_ is declared before ui_, so it is already constructed when the UiRecorder receives it.
// The constructor also makes this host the UI recorder of the platform hooks.
Host::Host(Options options)
    : options_(std::move(options)),
      ui_(std::make_unique<UiRecorder>(journal_)),
      state_(std::make_unique<model::HostState>()) {
  if (current) throw std::logic_error("only one host at a time");
  current = this;
  xtplatform::GetHooks().ui = ui_.get();
  InstallBuiltinTables(tables_);
}

Host::~Host() {
  // Unload runs while `current` still points here, so dialog closing and a linked plug-in's unload
  // can still reach the host. The hook is cleared only if nothing has replaced it since.
  Unload();
  if (xtplatform::GetHooks().ui == ui_.get()) xtplatform::GetHooks().ui = nullptr;
  current = nullptr;
}

Host* Host::Current() { return current; }

bool Host::LoadPlugins() {
  const std::filesystem::path folder = options_.appFolder / "XTensions";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error_code overload, a missing or unreadable folder sets `error` and yields no
  // entries rather than throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".xnt") files.push_back(entry.path());
  }
  if (error) {
    lastError_ = "cannot read " + folder.string() + ": " + error.message();
    return false;
  }
  if (files.empty()) {
    lastError_ = "no plug-in (*.xnt) in " + folder.string();
    return false;
  }
  // Sorting gives the name order promised for loading, whatever order the directory listing
  // returns.
  std::sort(files.begin(), files.end());
  bool allLoaded = true;
  // LoadPlugin is called before the && so every file is tried even after a failure; lastError_
  // keeps the last failure's text.
  for (const auto& file : files) allLoaded = LoadPlugin(file) && allLoaded;
  return allLoaded;
}

bool Host::LoadPlugin(const std::filesystem::path& file) {
  auto plugin = std::make_unique<Plugin>();
  plugin->name = file.filename().string();
  journal_.Add("load", plugin->name);
  plugin->library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin->library) {
    const char* const reason = dlerror();
    lastError_ = "cannot load " + file.string() + ": " + (reason ? reason : "unknown error");
    journal_.Add("load-failed", plugin->name);
    return false;
  }
  const auto activate = reinterpret_cast<ActivateEntry>(dlsym(plugin->library, "XTActivateCallback"));
  Plugin& loaded = *plugin;
  // The plug-in is kept before its entry is checked, so its library is still closed by Unload even
  // when activation is never reached.
  plugins_.push_back(std::move(plugin));
  if (!activate) {
    lastError_ = loaded.name + " has no XTActivateCallback";
    return false;
  }
  return Activate(loaded, activate);
}

bool Host::LoadLinkedPlugin(const std::string& name, ActivateEntry activate, void (*unload)()) {
  auto plugin = std::make_unique<Plugin>();
  plugin->name = name;
  // A linked plug-in has no library handle; at Unload its `unload` function, if any, runs instead
  // of dlclose.
  plugin->unloadLinked = unload;
  journal_.Add("load", plugin->name);
  Plugin& loaded = *plugin;
  plugins_.push_back(std::move(plugin));
  if (!activate) {
    lastError_ = name + " has no XTActivateCallback";
    return false;
  }
  return Activate(loaded, activate);
}

bool Host::Activate(Plugin& loaded, ActivateEntry activate) {
  // Byte i of the block holds i modulo 256, a fixed pattern the plug-in receives through
  // activationBlock.
  for (std::size_t i = 0; i < loaded.activationBlock.size(); ++i) {
    loaded.activationBlock[i] = static_cast<unsigned char>(i);
  }
  xtapi::XTActivationRec activation{};
  activation.activationBlock = loaded.activationBlock.data();
  activation.registerRegistration = &RegisterRegistration;
  activation.registerCodeRequest = &RegisterCodeRequest;
  activation.announce = &Announce;
  // Registration and code-request handlers reported during this call attach to `loaded`;
  // afterwards such calls are only journalled.
  activating = &loaded;
  const xtapi::XTStatus activated = activate(&activation);
  activating = nullptr;
  journal_.Add("activate", "result=" + Hex(static_cast<std::uint32_t>(activated)));
  if (activated != 0) {
    lastError_ = loaded.name + ": activation failed";
    return false;
  }

  // Codes are handed out before registration so the plug-in already has them when it registers
  // callbacks for them. A plug-in without a code-request handler skips this step.
  if (loaded.codeRequestHandler) {
    xtapi::XTCodeRequestRec request{};
    request.requestCode = &RequestCode;
    const xtapi::XTStatus result = loaded.codeRequestHandler(&request);
    journal_.Add("code-requests-done", "result=" + Hex(static_cast<std::uint32_t>(result)));
    if (result != 0) {
      lastError_ = loaded.name + ": callback codes refused";
      return false;
    }
  }

  if (!loaded.registrationHandler) {
    lastError_ = loaded.name + ": no registration callback";
    return false;
  }
  // The level lives in the Plugin because the record passes its address, and the plug-in keeps the
  // record's address after registration.
  loaded.level = options_.faults.interfaceLevel.value_or(xtapi::kInterfaceLevel);
  xtapi::XTRegistrationRec& record = loaded.registration;
  record.level = &loaded.level;
  record.registerCallback = &RegisterCallback;
  record.registerIdentifier = &RegisterIdentifier;
  record.requestTable = &RequestTable;
  record.lookupName = &LookupName;
  record.lookupTableName = &LookupTableName;
  record.showText = &ShowText;
  const xtapi::XTStatus registered = loaded.registrationHandler(&record);
  journal_.Add("registered", "result=" + Hex(static_cast<std::uint32_t>(registered)));
  if (registered != 0) {
    lastError_ = loaded.name + ": registration failed";
    return false;
  }
  return true;
}

std::uint32_t Host::OpenModule(xtapi::XTModuleHandle module) {
  // A null module or one with the wrong magic gets 0, which is never a valid handle.
  if (!module || module->magic != xtapi::kModuleMagic) return 0;
  // The handle is the 1-based slot. Closed slots are set to null and not reused, so a handle is
  // never given to a second module before Unload clears the list.
  openModules_.push_back(module);
  return static_cast<std::uint32_t>(openModules_.size());
}

bool Host::CloseModule(std::uint32_t handle) {
  // Rejects 0, handles past the end and handles already closed, so closing twice answers false.
  if (handle == 0 || handle > openModules_.size() || !openModules_[handle - 1]) return false;
  openModules_[handle - 1] = nullptr;
  return true;
}

const xtapi::XTResource* Host::FindResource(std::uint32_t type, std::int32_t id) const {
  // Modules are searched in the order they were opened, and the first resource matching both type
  // and id wins.
  for (const xtapi::XTModuleHandle module : openModules_) {
    if (!module) continue;
    for (std::uint32_t i = 0; i < module->resourceCount; ++i) {
      const xtapi::XTResource& resource = module->resources[i];
      if (resource.type == type && resource.id == id) return &resource;
    }
  }
  return nullptr;
}

void Host::AddCallback(std::uint32_t code, xtapi::XTCallbackHandler handler, std::uint32_t priority) {
  // The running registration counter breaks ties between equal priorities in SendCallback.
  callbacks_.emplace(code, Registration{code, handler, priority, registrationOrder_++});
}

std::uint32_t Host::NextCustomCode(bool& refused) {
  ++codeRequests_;
  // codeRequests_ starts at 0 and is incremented first, so a setting of 0 never matches. A refused
  // request answers 0 and does not use up a code.
  refused = options_.faults.refuseCodeRequest == codeRequests_;
  return refused ? 0 : nextCode_++;
}

xtapi::XTStatus Host::SendCallback(void* record) {
  // The first 32-bit word of every record is its callback code.
  const std::uint32_t code = *static_cast<const std::uint32_t*>(record);
  std::vector<Registration> handlers;
  const auto [first, last] = callbacks_.equal_range(code);
  // The handlers are copied out before any runs, so a callback registered during dispatch does not
  // run in this round.
  for (auto it = first; it != last; ++it) handlers.push_back(it->second);
  // Lower priority values run first, and equal values run in registration order. Priorities 5
  // (order 0), 5 (order 1) and 1 (order 2) run in the order 2, 0, 1.
  std::stable_sort(handlers.begin(), handlers.end(), [](const Registration& a, const Registration& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
  });
  // The entry stands before whatever the handlers cause; its result is filled in after.
  const bool journalled = journal_.Recording();
  const std::string call = journalled ? "code=" + Hex(code) + " handlers=" + std::to_string(handlers.size()) : "";
  const std::size_t entry = journalled ? journal_.Open("callback", call) : Journal::kNoEntry;
  xtapi::XTStatus result = 0;
  for (const Registration& registration : handlers) {
    const xtapi::XTStatus status = registration.handler(record);
    // Every handler runs even after one fails; only the first non-zero status is kept and
    // returned.
    if (result == 0) result = status;
  }
  if (journalled) journal_.Close(entry, call + " result=" + Hex(static_cast<std::uint32_t>(result)));
  return result;
}

int Host::RunIdle(int maxCalls) {
  int calls = 0;
  // The quit flag is checked before each call, so a handler calling RequestQuit stops the loop
  // after its own call. The flag is never reset here.
  while (calls < maxCalls && !quitRequested_) {
    xtapi::XTIdleRec idle{xtapi::kIdleCode, 0};
    SendCallback(&idle);
    ++calls;
  }
  return calls;
}

void Host::Shutdown(bool unload) {
  // shutDown_ limits this to one send per host; with no plug-ins nothing is sent and the flag
  // stays false.
  if (!shutDown_ && !plugins_.empty()) {
    shutDown_ = true;
    xtapi::XTVoidRec record{xtapi::kShutdownCode, 0, 0, 0};
    SendCallback(&record);
  }
  if (unload) Unload();
}

void Host::Unload() {
  // Nothing can answer a dialog once its plug-in is gone.
  CloseLeftDialogs(*this);
  while (!plugins_.empty()) {
    // The Plugin is taken out of the vector before its library closes, so plugins_ never holds a
    // released plug-in. Unloading runs from the back, the reverse of load order.
    std::unique_ptr<Plugin> plugin = std::move(plugins_.back());
    plugins_.pop_back();
    if (plugin->library) {
      dlclose(plugin->library);
      journal_.Add("unload", plugin->name);
    } else if (plugin->unloadLinked) {
      plugin->unloadLinked();
    }
  }
  // The handlers and module pointers came from the plug-ins just released, so both lists are
  // emptied.
  callbacks_.clear();
  openModules_.clear();
}

}  // namespace xthost
