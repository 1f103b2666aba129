// Platform layer: test and host hooks.
// One Hooks object serves the whole process, even though the host, the
// container library and the plug-in each link their own copy of this layer:
// every copy looks up the instance that the executable exports, so the host
// (or a test) installs its UI sink, clock, sleep and injected failures once.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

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
  kCount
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

  // Makes the next `count` calls of `op` fail with `error`.
  void FailNext(FileOp op, int count, DWORD error);
  unsigned long Calls(FileOp op) const { return calls[static_cast<std::size_t>(op)]; }
  // Clears the UI sink, clock, sleep, faults and counters.
  void Reset();
};

Hooks& GetHooks();

// Counts a call of `op`; true (with the error to report) when it must fail.
bool TakeInjectedFault(FileOp op, DWORD& error);

LocalTime Now();

}  // namespace xtplatform
