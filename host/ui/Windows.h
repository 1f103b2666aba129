// The host's top-level windows as the Windows window calls see them: its
// alerts and the plug-ins' dialogs, each with a class, a title and items that
// FindWindowA, GetDlgItem and PostMessageA reach. Messages posted to an item
// wait until the window's owner takes them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace xthost {

// The window class of dialogs and alerts.
inline constexpr char kDialogClass[] = "#32770";

class WindowList {
 public:
  // Opens a window with these items; answers its handle (never 0).
  std::uint32_t Open(std::string className, std::string title, const std::vector<std::int32_t>& items);
  void Close(std::uint32_t window);
  bool IsOpen(std::uint32_t window) const { return windows_.count(window) != 0; }
  std::size_t Count() const { return windows_.size(); }

  // The first open window (in opening order) of the class and title; an
  // empty class or title matches any. 0 when none.
  std::uint32_t Find(const std::string& className, const std::string& title) const;
  // The handle of a window's item, 0 when it has none of that id.
  std::uint32_t Item(std::uint32_t window, std::int32_t item) const;
  // Where a handle leads: its window and, for an item's handle, the item.
  struct Target {
    std::uint32_t window = 0;
    std::optional<std::int32_t> item;
  };
  std::optional<Target> Resolve(std::uint32_t handle) const;

  // Queues a message for the window of `handle`; false when no open window
  // or item has that handle.
  bool Post(std::uint32_t handle, UINT message, WPARAM wParam, LPARAM lParam);
  // The first click posted to the window (a left button pressed and then
  // released on the same item), if any. Everything posted so far is used up.
  std::optional<std::int32_t> TakeClick(std::uint32_t window);

  static HWND ToHwnd(std::uint32_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }
  static std::uint32_t FromHwnd(HWND hwnd) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd));
  }

 private:
  struct Posted {
    std::optional<std::int32_t> item;  // none: the window itself
    UINT message;
  };
  struct Window {
    std::string className;
    std::string title;
    std::map<std::int32_t, std::uint32_t> items;  // id -> handle
    std::vector<Posted> posted;
  };
  std::map<std::uint32_t, Window> windows_;
  std::map<std::uint32_t, Target> handles_;
  std::uint32_t next_ = 0x100;
};

}  // namespace xthost
