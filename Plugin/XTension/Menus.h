// The plug-in's menu: the callback objects for adding and updating its items
// (managed codes 6 and 7) and the menu-command callback 0x26a.
#pragma once

#include "XTension/CallBack.h"
#include "xtapi/menus.h"

namespace Menus {

class AddItems : public CallBack<xtapi::xtaddmenuitemsrec*> {
 public:
  XTStatus Handle(xtapi::xtaddmenuitemsrec* record) override;
};

class UpdateMenuItems : public CallBack<xtapi::xtupdatemenuitemsrec*> {
 public:
  XTStatus Handle(xtapi::xtupdatemenuitemsrec* record) override;
};

class DoMenuItem : public CallBack<xtapi::xthandlecommandrec*> {
 public:
  XTStatus Handle(xtapi::xthandlecommandrec* record) override;
};

}  // namespace Menus

// Puts the add and update objects into the callback manager (codes 6 and 7)
// and registers the menu-command callback directly.
void InstallMenus();
XTStatus MenuCommandCallBack(void* record);
