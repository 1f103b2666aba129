/*
 * Drives the plug-ins' menus through their callbacks: the add and update records carry only their
 * code. A pick first updates the menus, then looks up the item by its trimmed text across every
 * menu of the host state, checks that it is enabled, and sends its command id in a handle-command
 * record. A failed pick writes a journal entry, sets the host's error text and sends nothing.
 */
#include "ui/MenuBar.h"

#include <algorithm>
#include <string>

#include "model/HostState.h"
#include "model/TextEncoding.h"
#include "xtapi/menus.h"

namespace xthost {
namespace {

// Strips only spaces from both ends; an all-space text becomes empty, and "  Export " gives
// "Export".
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Menu texts are compared as a user reads them: ASCII letters without
// regard to case.
bool SameText(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The item with this text: the one written exactly so, or else the first
// that differs only in case.
const model::HostMenuItem* FindItem(Host& host, std::string_view wanted) {
  // An exact match returns at once, even after a case-only match in an earlier menu; the first
  // case-only match is kept only as the fallback.
  const model::HostMenuItem* found = nullptr;
  for (const model::HostMenu& menu : host.State().menus) {
    for (const model::HostMenuItem& item : menu.items) {
      const std::string text = model::Utf16ToUtf8Lossy(item.text);
      if (Trimmed(text) == wanted) return &item;
      if (!found && SameText(Trimmed(text), wanted)) found = &item;
    }
  }
  return found;
}

// "\"A\", \"B\"": every item's text, for a message.
std::string ItemList(Host& host) {
  std::string list;
  for (const model::HostMenu& menu : host.State().menus) {
    for (const model::HostMenuItem& item : menu.items) {
      if (!list.empty()) list += ", ";
      list += "\"" + std::string(Trimmed(model::Utf16ToUtf8Lossy(item.text))) + "\"";
    }
  }
  return list;
}

}  // namespace

void SendMenuAdd(Host& host) {
  xtapi::xtaddmenuitemsrec record{xtapi::kAddMenuItemsCode, 0};
  host.SendCallback(&record);
}

void SendMenuUpdate(Host& host) {
  xtapi::xtupdatemenuitemsrec record{xtapi::kUpdateMenuItemsCode, 0};
  host.SendCallback(&record);
}

bool PickMenuItem(Host& host, std::string_view text) {
  // Updated before the lookup, so the enabled flag checked below is the one the plug-ins just set.
  SendMenuUpdate(host);
  const std::string wanted(Trimmed(text));
  const std::string call = "\"" + wanted + "\"";
  const model::HostMenuItem* const item = FindItem(host, wanted);
  if (!item) {
    host.GetJournal().Add("pick-menu-item", call + " not found");
    const std::string items = ItemList(host);
    // The message lists every item's text, so a failing script shows which texts the menus do
    // hold.
    host.SetError("no menu item \"" + wanted + "\"" + (items.empty() ? " (the menus are empty)" : " (the menus hold " + items + ")"));
    return false;
  }
  if (!item->enabled) {
    host.GetJournal().Add("pick-menu-item", call + " disabled");
    host.SetError("menu item \"" + wanted + "\" is disabled");
    return false;
  }
  host.GetJournal().Add("pick-menu-item", call + " command=" + std::to_string(item->commandId));
  xtapi::xthandlecommandrec record{xtapi::kMenuCommandCode, item->commandId};
  host.SendCallback(&record);
  return true;
}

}  // namespace xthost
