// The plug-in's menu "Durno 8": the callback objects that add its items and
// keep their enabled state (managed codes 6 and 7), the menu-command callback
// 0x26a that runs a chosen item, and the folder browse of the multi-document
// export.
#pragma once

#include <cstdint>
#include <string>

#include "XTension/CallBack.h"
#include "xtapi/filespec.h"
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
// and registers the menu-command callback with the host directly.
bool InstallMenus();
// The menu-command callback: runs the chosen item. Nothing it meets reaches
// the host, and the multi-document flag is clear whenever it returns.
XTStatus DoMenuItemEntry(void* record);

// Adds an item with a fresh command id; answers the id, also when the text
// could not be handed to the host (the item is then left out).
std::uint16_t AddMenuItem(std::uint32_t menu, const char* text);

// The plug-in menu the host made, 0 before (or without) one. The library
// hands it back to the host (menu table entry 2) when it unloads.
std::uint32_t PluginMenu();

// Writes "\nMultiDoc mode:\t" ON or OFF to the report log and stores the flag.
void SetMultiDocMode(bool on);

// A folder the host's chooser named: its volume and folder id.
struct BrowsedFolder {
  std::int16_t volume = 0;
  std::int32_t folderId = 0;
};
// The longest path a folder browse takes, its terminator included.
inline constexpr std::size_t kBrowsePathCapacity = 260;
// Lets the user choose a folder, starting at `initialFolder`; `secondText`
// may be null. Answers 0 on success, else the first failing status (an
// initial folder of kBrowsePathCapacity characters or more fails at once).
xtapi::XTStatus BrowseHostFolder(const char* prompt, const std::string& initialFolder, const char* secondText,
                                 BrowsedFolder& chosen);
// The chosen folder's specification and its path (empty when the host cannot
// name it, or when the next browse could not start from it).
xtapi::XTStatus BrowsedFolderPath(const BrowsedFolder& chosen, xtapi::XTFileSpec& folder, std::string& path);
