/*
 * Keeps one process-wide set of test hooks through which file faults, network faults, the clock,
 * sleeping and random numbers can be overridden. GetHooks looks up the exported accessor by name
 * once, so a shared object loaded into an executable that exports it uses the executable's
 * instance rather than its own hidden copy, and falls back to the local accessor when the symbol
 * is absent. File faults are armed with FailNext and consumed by TakeInjectedFault, which counts
 * each call per operation. Network faults live in NetFaults behind a mutex. Now prefers the
 * injected clock over local wall time.
 */
#include "platform/hooks.h"

#include <dlfcn.h>

#include <chrono>
#include <ctime>

// The process's one hooks object. Exported by executables (they link with
// -rdynamic), hidden inside shared objects; see GetHooks.
extern "C" __attribute__((visibility("default"))) xtplatform::Hooks* XtPlatformHooksInstance() {
  static xtplatform::Hooks hooks;
  return &hooks;
}

namespace xtplatform {

Hooks& GetHooks() {
  // The lambda runs on first use only; later calls reuse the pointer. With RTLD_DEFAULT, dlsym
  // returns the first exported definition in global search order, so an executable's exported
  // instance wins over this module's own.
  static Hooks* const shared = [] {
    using Accessor = Hooks* (*)();
    void* const symbol = dlsym(RTLD_DEFAULT, "XtPlatformHooksInstance");
    const auto accessor = symbol ? reinterpret_cast<Accessor>(symbol) : &XtPlatformHooksInstance;
    return accessor();
  }();
  return *shared;
}

void Hooks::FailNext(FileOp op, int count, DWORD error) {
  // Replaces any fault armed earlier for the same operation. For example, FailNext(op, 2, e) makes
  // the next two TakeInjectedFault calls for op report e, and later calls succeed again.
  faults[static_cast<std::size_t>(op)] = Fault{count, error};
}

void Hooks::Reset() {
  ui = nullptr;
  clock = nullptr;
  sleep = nullptr;
  faults = {};
  calls = {};
  failOleInitialize = 0;
  net.Reset();
  serverLimits = {};
  serverAccess = {};
  serverReport = {};
  random = nullptr;
}

void NetFaults::FailNext(NetOp op, int count, int error, int skip) {
  const std::lock_guard lock(mutex_);
  // Skipped calls pass through before faults begin. For example, skip 1 and count 2 let the first
  // call through and fail the next two.
  faults_[static_cast<std::size_t>(op)] = Fault{skip, count, error, 0};
  armed_ = true;
}

void NetFaults::ShortenNext(NetOp op, int count, std::size_t maxBytes, int skip) {
  const std::lock_guard lock(mutex_);
  faults_[static_cast<std::size_t>(op)] = Fault{skip, count, 0, maxBytes};
  armed_ = true;
}

void NetFaults::Reset() {
  const std::lock_guard lock(mutex_);
  faults_ = {};
  for (auto& count : calls_) count = 0;
  armed_ = false;
}

NetFaults::Taken NetFaults::Take(NetOp op) {
  const auto index = static_cast<std::size_t>(op);
  ++calls_[index];
  // While nothing has been armed since the last Reset, returns an empty Taken without taking the
  // lock.
  if (!armed_) return {};
  const std::lock_guard lock(mutex_);
  Fault& fault = faults_[index];
  if (fault.remaining <= 0) return {};
  // Skips are used up before remaining is touched, so remaining counts only calls that actually
  // fault.
  if (fault.skip > 0) {
    --fault.skip;
    return {};
  }
  --fault.remaining;
  return Taken{fault.error, fault.maxBytes};
}

bool TakeInjectedFault(FileOp op, DWORD& error) {
  Hooks& hooks = GetHooks();
  const auto index = static_cast<std::size_t>(op);
  ++hooks.calls[index];
  Hooks::Fault& fault = hooks.faults[index];
  // When nothing is left to inject, error is left untouched and false is returned.
  if (fault.remaining <= 0) return false;
  --fault.remaining;
  error = fault.error;
  return true;
}

LocalTime Now() {
  const Hooks& hooks = GetHooks();
  // A set clock hook supplies the whole value, milliseconds included.
  if (hooks.clock) return hooks.clock();
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  LocalTime t;
  // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.dayOfWeek = parts.tm_wday;
  // Taken from the same time point as the seconds, so they agree. For example, 1234567 ms since
  // the epoch gives 567.
  t.milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

}  // namespace xtplatform
