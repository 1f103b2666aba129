/*
 * Keeps the host's windows: each window and each of its items takes a number from one counter, and
 * handles_ maps every number back to its window and item id, so a handle a plug-in holds resolves
 * either way. Post only queues the message on the owning window; TakeClick later drains that queue
 * and decides which item, if any, was clicked.
 */
#include "ui/Windows.h"

#include "platform/win_system.h"

namespace xthost {

std::uint32_t WindowList::Open(std::string className, std::string title, const std::vector<std::int32_t>& items) {
  const std::uint32_t handle = next_++;
  Window window{std::move(className), std::move(title), {}, {}};
  handles_[handle] = Target{handle, std::nullopt};
  for (const std::int32_t id : items) {
    // A repeated id keeps its first handle and gets no second one.
    if (window.items.count(id)) continue;
    const std::uint32_t item = next_++;
    window.items[id] = item;
    handles_[item] = Target{handle, id};
  }
  windows_.emplace(handle, std::move(window));
  return handle;
}

void WindowList::Close(std::uint32_t window) {
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  // Item handles are erased too, so a stale item handle no longer resolves or takes posts.
  for (const auto& [id, item] : found->second.items) handles_.erase(item);
  handles_.erase(window);
  windows_.erase(found);
}

std::uint32_t WindowList::Find(const std::string& className, const std::string& title) const {
  for (const auto& [handle, window] : windows_) {
    // An empty class or title matches any; the lowest matching handle wins, as the map is ordered.
    if ((className.empty() || window.className == className) && (title.empty() || window.title == title)) {
      return handle;
    }
  }
  return 0;
}

std::uint32_t WindowList::Item(std::uint32_t window, std::int32_t item) const {
  const auto found = windows_.find(window);
  if (found == windows_.end()) return 0;
  const auto it = found->second.items.find(item);
  return it == found->second.items.end() ? 0 : it->second;
}

std::optional<WindowList::Target> WindowList::Resolve(std::uint32_t handle) const {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return std::nullopt;
  return found->second;
}

bool WindowList::Post(std::uint32_t handle, UINT message, WPARAM, LPARAM) {
  const auto target = Resolve(handle);
  if (!target) return false;
  windows_.at(target->window).posted.push_back({target->item, message});
  return true;
}

std::optional<std::int32_t> WindowList::TakeClick(std::uint32_t window) {
  const auto found = windows_.find(window);
  if (found == windows_.end()) return std::nullopt;
  std::vector<Posted> posted = std::move(found->second.posted);
  // Cleared so the window's queue is surely empty after the move.
  found->second.posted.clear();
  // The item under the last button press, if any: only a release on that
  // same item is a click. (Kept as two plain values: an optional here draws
  // a false uninitialised-use warning from optimised builds.)
  bool isPressed = false;
  std::int32_t pressedItem = 0;
  for (const Posted& message : posted) {
    if (message.message == WM_LBUTTONDOWN) {
      isPressed = message.item.has_value();
      pressedItem = message.item.value_or(0);
    } else if (message.message == WM_LBUTTONUP) {
      // E.g. down on 1, up on 2, down on 1, up on 1 gives 1; a release that does not match drops
      // the press.
      if (isPressed && message.item && pressedItem == *message.item) return message.item;
      isPressed = false;
    }
  }
  return std::nullopt;
}

}  // namespace xthost
