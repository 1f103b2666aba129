#include "platform/interrupt.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace {

// The pending request and the pipe that wakes waits: a byte is written when
// a request comes in and read back when it is forgotten, so the read end is
// readable exactly while one is pending.
struct InterruptState {
  InterruptState() {
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) pipe[0] = pipe[1] = -1;
  }
  std::atomic<int> signal{0};
  int pipe[2] = {-1, -1};
  std::mutex installing;
  bool caught = false;
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the signal");

}  // namespace

// The process's one state. Exported by executables (they link with
// -rdynamic), hidden inside shared objects; see State.
extern "C" __attribute__((visibility("default"))) void* XtPlatformInterruptState() {
  static InterruptState state;
  return &state;
}

namespace {

InterruptState& State() {
  static InterruptState* const shared = [] {
    using Accessor = void* (*)();
    void* const symbol = dlsym(RTLD_DEFAULT, "XtPlatformInterruptState");
    const auto accessor = symbol ? reinterpret_cast<Accessor>(symbol) : &XtPlatformInterruptState;
    return static_cast<InterruptState*>(accessor());
  }();
  return *shared;
}

// Set before the handler is installed; the handler reads only this.
InterruptState* handlerState = nullptr;

// Records the first request; false when one was pending already. Only
// async-signal-safe calls.
bool Record(InterruptState& state, int signal) {
  int none = 0;
  if (!state.signal.compare_exchange_strong(none, signal)) return false;
  if (state.pipe[1] >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.pipe[1], &wake, 1);
  }
  return true;
}

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  if (!Record(*handlerState, signal)) {
    // A second request while the first is pending: the signal's own action,
    // delivered once this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
  }
  errno = savedErrno;
}

}  // namespace

namespace xtplatform {

bool CatchInterrupts() {
  InterruptState& state = State();
  const std::lock_guard lock(state.installing);
  if (state.caught) return true;
  handlerState = &state;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // Calls other than the waits of this layer go on as if nothing happened;
  // the waits poll the pipe and stop on their own.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) return false;
  state.caught = true;
  return true;
}

int InterruptRequested() { return State().signal.load(); }

int InterruptWaitHandle() { return State().pipe[0]; }

void RequestInterrupt(int signal) { Record(State(), signal); }

void ClearInterrupt() {
  InterruptState& state = State();
  state.signal.store(0);
  char drained[16];
  if (state.pipe[0] >= 0) {
    while (::read(state.pipe[0], drained, sizeof drained) > 0) {
    }
  }
}

}  // namespace xtplatform
