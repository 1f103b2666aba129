#include "XTension/Menus.h"

#include "XTension/CBManager.h"
#include "XTension/HostRegistration.h"

namespace {
// The command object behind the directly registered menu-command callback.
Ref<Menus::DoMenuItem>& CommandHandler() {
  static Ref<Menus::DoMenuItem> handler;
  return handler;
}
}  // namespace

XTStatus Menus::AddItems::Handle(xtapi::xtaddmenuitemsrec*) { return 0; }

XTStatus Menus::UpdateMenuItems::Handle(xtapi::xtupdatemenuitemsrec*) { return 0; }

XTStatus Menus::DoMenuItem::Handle(xtapi::xthandlecommandrec*) { return 0; }

void InstallMenus() {
  CBManager::SetCallBack(xtapi::kAddMenuItemsCode, MakeRef<Menus::AddItems>());
  CBManager::SetCallBack(xtapi::kUpdateMenuItemsCode, MakeRef<Menus::UpdateMenuItems>());
  CommandHandler() = MakeRef<Menus::DoMenuItem>();
  RegisterCallBack(xtapi::kMenuCommandCode, &MenuCommandCallBack, xtapi::kDefaultPriority);
}

XTStatus MenuCommandCallBack(void* record) {
  try {
    const Ref<Menus::DoMenuItem> handler = CommandHandler();
    return handler && record ? handler->Call(record) : 0;
  } catch (...) {
    return 0;
  }
}
