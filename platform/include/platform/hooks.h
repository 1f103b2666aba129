// Platform layer: test and host hooks.
// One Hooks object serves the whole process, even though the host, the
// container library and the plug-in each link their own copy of this layer:
// every copy looks up the instance that the executable exports, so the host
// (or a test) installs its UI sink, clock, sleep and injected failures once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace xtplatform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
  int dayOfWeek = 4;  // 0 = Sunday
};

// Where message boxes, beeps and window messages go. The host replacement
// installs one that records and answers from its script.
class UiSink {
 public:
  virtual ~UiSink() = default;
  virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  virtual void Beep(UINT type) = 0;
  virtual HWND FindWindow(const std::string& className, const std::string& windowName) = 0;
  virtual HWND GetDlgItem(HWND dialog, int itemId) = 0;
  virtual bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Calls whose failure can be injected. The compound-file layer's own file
// opens, reads and writes report an injected Windows error e as the storage
// result STG_E_* whose low word is e (ERROR_DISK_FULL: STG_E_MEDIUMFULL,
// ERROR_WRITE_FAULT: STG_E_WRITEFAULT), as Windows forms those results.
enum class FileOp : std::size_t {
  Stat,
  CreateDirectory,
  RemoveDirectory,
  DeleteFile,
  GetTempPath,
  StorageOpen,
  StorageRead,
  StorageWrite,
  ReplaceFile,  // the final rename of a ReplacingFile
  FindFiles,    // FindFirstFileA and FindNextFileA
  MoveFile,     // MoveFileExA
  kCount
};

// Socket calls whose failure, or for recv and send whose shortening, can be
// injected. An injected failure reports its Winsock error through
// WSAGetLastError (WSAStartup returns it, as Windows does).
enum class NetOp : std::size_t { Startup, Socket, Bind, Listen, Accept, Recv, Send, Shutdown, Close, kCount };

// The socket faults. A test's sender and receiver may use sockets from two
// threads at once, so calls are counted atomically and faults taken under a
// lock (only while one is set).
class NetFaults {
 public:
  // After `skip` more calls of `op`, the next `count` calls fail with the
  // Winsock error `error`.
  void FailNext(NetOp op, int count, int error, int skip = 0);
  // After `skip` more calls of recv or send, the next `count` calls move at
  // most `maxBytes` bytes (a send then reports the shorter count).
  void ShortenNext(NetOp op, int count, std::size_t maxBytes, int skip = 0);
  unsigned long Calls(NetOp op) const { return calls_[static_cast<std::size_t>(op)].load(); }
  void Reset();

  struct Taken {
    int error = 0;             // non-zero: the call fails with this error
    std::size_t maxBytes = 0;  // non-zero: the call moves at most this many bytes
  };
  // Counts a call of `op` and answers what was injected for it.
  Taken Take(NetOp op);

 private:
  static constexpr std::size_t kOps = static_cast<std::size_t>(NetOp::kCount);
  struct Fault {
    int skip = 0;
    int remaining = 0;
    int error = 0;
    std::size_t maxBytes = 0;
  };
  std::mutex mutex_;
  std::atomic<bool> armed_{false};
  std::array<Fault, kOps> faults_{};
  std::array<std::atomic<unsigned long>, kOps> calls_{};
};

// Limits of the conversion server that the host's command line sets
// (xthost --server-limit), and that tests lower so their cases stay small
// and fast; 0 keeps the server's own value.
struct ServerLimits {
  std::uint64_t uploadBytes = 0;      // received bytes of one file, and its inflated bytes
  std::uint32_t readWaitMs = 0;       // wait for one line or block of a job
  std::uint32_t drainMs = 0;          // wait for a closing client's last bytes
  std::uint32_t passwordWaitMs = 0;   // wait for a session's first line
  std::uint32_t idleMs = 0;           // a session's waits for its commands, summed;
                                      // also a send that makes no progress
  std::uint32_t backlog = 0;          // clients that may wait for their turn
  std::uint32_t passwordDelayMs = 0;  // the first wait after repeated wrong passwords
  std::uint32_t sendBufferBytes = 0;  // a client socket's send buffer
};

// Where the conversion server listens and what its shared-folder jobs may
// reach, as the host's command line gives them (xthost --listen,
// --shared-folder); empty leaves them to the plug-in's ini file.
struct ServerAccess {
  std::string listenAddress;               // "a.b.c.d" or "a.b.c.d:port"
  std::vector<std::string> sharedFolders;  // Windows paths
};

// What the conversion server tells its host about its start.
struct ServerReport {
  std::string startFailure;  // why it did not start ("" when it did)
  std::string listening;     // "a.b.c.d:port" while it listens
};

struct Hooks {
  UiSink* ui = nullptr;
  std::function<LocalTime()> clock;          // null: the real local time
  std::function<void(DWORD)> sleep;          // null: really sleep

  struct Fault {
    int remaining = 0;  // the next `remaining` calls fail...
    DWORD error = 0;    // ...with this Windows error
  };
  std::array<Fault, static_cast<std::size_t>(FileOp::kCount)> faults{};
  std::array<unsigned long, static_cast<std::size_t>(FileOp::kCount)> calls{};
  // The next this many OleInitialize calls fail (E_OUTOFMEMORY).
  int failOleInitialize = 0;

  NetFaults net;
  ServerLimits serverLimits;
  ServerAccess serverAccess;
  ServerReport serverReport;
  // Random numbers of rand_s; null: the system's random source.
  std::function<std::uint32_t()> random;

  // Makes the next `count` calls of `op` fail with `error`.
  void FailNext(FileOp op, int count, DWORD error);
  unsigned long Calls(FileOp op) const { return calls[static_cast<std::size_t>(op)]; }
  // Clears the UI sink, clock, sleep, random source, faults, limits and
  // counters.
  void Reset();
};

Hooks& GetHooks();

// Counts a call of `op`; true (with the error to report) when it must fail.
bool TakeInjectedFault(FileOp op, DWORD& error);

LocalTime Now();

}  // namespace xtplatform
