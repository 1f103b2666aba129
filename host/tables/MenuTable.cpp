// Menu table: menus that plug-ins make and place in the menu bar, and their
// items.
#include <algorithm>

#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/host_state.h"
#include "xtapi/menus.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Plug-in menus get ids from here on; lower ids are the host's own menus.
constexpr std::uint16_t kFirstPluginMenuId = 1000;

// The new menu takes one more than the id of the last menu in the list, or 1 for the first. With
// menus 1, 2 and 3, disposing 3 lets the next menu take 3 again. A fault is journalled with its
// status and returned before anything is added.
XTStatus NewMenu(std::uint32_t titleString, std::uint32_t* menu) {
  Host* const host = Host::Current();
  if (!host || !menu) return xtapi::kParamError;
  *menu = 0;
  const auto title = HostStringText(host->State(), titleString);
  if (!title) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "new-menu")) {
    host->GetJournal().Add("new-menu", JournalText(*title) + " result=" + std::to_string(*fault));
    return *fault;
  }
  auto& menus = host->State().menus;
  const std::uint32_t made = menus.empty() ? 1 : menus.back().menu + 1;
  // A new menu has menuId 0 and no items until InsertMenu places it.
  menus.push_back({made, 0, *title, {}});
  *menu = made;
  host->GetJournal().Add("new-menu", JournalText(*title) + " menu=" + std::to_string(made));
  return xtapi::kNoError;
}

// *menuId is read as the menu to place after, which is only journalled, and then overwritten with
// the assigned id. The title string must resolve but is not stored, and code is only journalled.
XTStatus InsertMenu(std::uint32_t menu, std::uint32_t titleString, std::int32_t code, std::uint16_t* menuId) {
  Host* const host = Host::Current();
  if (!host || !menuId) return xtapi::kParamError;
  auto& menus = host->State().menus;
  const auto found = std::find_if(menus.begin(), menus.end(), [&](const model::HostMenu& m) { return m.menu == menu; });
  if (found == menus.end() || !HostStringText(host->State(), titleString)) return xtapi::kParamError;
  const std::uint16_t after = *menuId;
  // The id comes from the menu's current position in the list, so the third menu gets 1002. It is
  // worked out again on each insert, so an earlier disposal changes it.
  found->menuId = static_cast<std::uint16_t>(kFirstPluginMenuId + (found - menus.begin()));
  *menuId = found->menuId;
  host->GetJournal().Add("insert-menu", "menu=" + std::to_string(menu) + " code=" + std::to_string(code) +
                                            " after=" + std::to_string(after) + " id=" + std::to_string(found->menuId));
  return xtapi::kNoError;
}

XTStatus DisposeMenu(std::uint32_t menu) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  auto& menus = host->State().menus;
  const auto found = std::find_if(menus.begin(), menus.end(), [&](const model::HostMenu& m) { return m.menu == menu; });
  host->GetJournal().Add("dispose-menu", "menu=" + std::to_string(menu) + (found == menus.end() ? " unknown" : ""));
  if (found == menus.end()) return xtapi::kParamError;
  menus.erase(found);
  return xtapi::kNoError;
}

// Returns a pointer into the menus vector, which is only good until that vector changes.
model::HostMenu* FindMenu(Host& host, std::uint32_t menu) {
  auto& menus = host.State().menus;
  const auto found = std::find_if(menus.begin(), menus.end(), [&](const model::HostMenu& m) { return m.menu == menu; });
  return found == menus.end() ? nullptr : &*found;
}

// Hands out command ids from a shared counter. After 65535 the counter wraps to 0, and from then
// on every request fails.
XTStatus NewCommandId(std::uint16_t* commandId) {
  Host* const host = Host::Current();
  if (!host || !commandId) return xtapi::kParamError;
  std::uint16_t& next = host->State().nextCommandId;
  // Every id is handed out once; 0 is never a command.
  if (next == 0) return xtapi::kParamError;
  *commandId = next++;
  return xtapi::kNoError;
}

XTStatus AppendMenuItem(std::uint32_t menu, std::uint16_t commandId, std::uint32_t text) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::HostMenu* const found = FindMenu(*host, menu);
  const auto itemText = HostStringText(host->State(), text);
  std::string call = "menu=" + std::to_string(menu) + " command=" + std::to_string(commandId);
  if (itemText) call += " " + JournalText(*itemText);
  // The refusal is journalled with whatever text did resolve, marked "refused".
  if (!found || !itemText || commandId == 0) {
    host->GetJournal().Add("add-menu-item", call + " refused");
    return xtapi::kParamError;
  }
  // Items start enabled. The command id is not checked for an earlier item with the same id.
  found->items.push_back({commandId, *itemText, true});
  host->GetJournal().Add("add-menu-item", call);
  return xtapi::kNoError;
}

XTStatus EnableMenuItem(std::uint32_t menu, std::uint16_t commandId, std::uint8_t enable) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::HostMenu* const found = FindMenu(*host, menu);
  model::HostMenuItem* item = nullptr;
  if (found) {
    for (model::HostMenuItem& candidate : found->items) {
      // The loop keeps the last match, so with duplicate command ids the most recently appended
      // item is the one changed.
      if (candidate.commandId == commandId) item = &candidate;
    }
  }
  const std::string call = "command=" + std::to_string(commandId) + (enable ? " on" : " off");
  if (!item) {
    host->GetJournal().Add("enable-menu-item", call + " unknown");
    return xtapi::kParamError;
  }
  // Any non-zero byte enables the item.
  item->enabled = enable != 0;
  host->GetJournal().Add("enable-menu-item", call);
  return xtapi::kNoError;
}

}  // namespace

void InstallMenuTable(TableRegistry& tables) {
  DefineEntry<xtapi::xmvg::NewMenu>(tables, &NewMenu);
  DefineEntry<xtapi::xmvg::DisposeMenu>(tables, &DisposeMenu);
  DefineEntry<xtapi::xmvg::InsertMenu>(tables, &InsertMenu);
  DefineEntry<xtapi::xmvg::NewCommandId>(tables, &NewCommandId);
  DefineEntry<xtapi::xmvg::AppendMenuItem>(tables, &AppendMenuItem);
  DefineEntry<xtapi::xmvg::EnableMenuItem>(tables, &EnableMenuItem);
}

}  // namespace xthost
