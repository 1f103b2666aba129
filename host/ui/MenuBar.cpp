#include "ui/MenuBar.h"

#include "model/HostState.h"
#include "model/TextEncoding.h"
#include "xtapi/menus.h"

namespace xthost {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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
  SendMenuUpdate(host);
  const std::string wanted(Trimmed(text));
  const std::string call = "\"" + wanted + "\"";
  for (const model::HostMenu& menu : host.State().menus) {
    for (const model::HostMenuItem& item : menu.items) {
      if (Trimmed(model::Utf16ToUtf8Lossy(item.text)) != wanted) continue;
      if (!item.enabled) {
        host.GetJournal().Add("pick-menu-item", call + " disabled");
        host.SetError("menu item \"" + wanted + "\" is disabled");
        return false;
      }
      host.GetJournal().Add("pick-menu-item", call + " command=" + std::to_string(item.commandId));
      xtapi::xthandlecommandrec record{xtapi::kMenuCommandCode, item.commandId};
      host.SendCallback(&record);
      return true;
    }
  }
  host.GetJournal().Add("pick-menu-item", call + " not found");
  host.SetError("no menu item \"" + wanted + "\"");
  return false;
}

}  // namespace xthost
