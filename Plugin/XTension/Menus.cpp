#include "XTension/Menus.h"

#include <array>
#include <cstring>

#include "Mixer/HostFileSpec.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "XTension/CBManager.h"
#include "XTension/ConversionActions.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostRegistration.h"
#include "XTension/PendingServices.h"
#include "XTension/Swing.h"
#include "xtapi/dialogs.h"

namespace {

using V = XTVoidRec*;

// The rows of the menu, in their order.
enum Row : std::size_t {
  kExportCurrent,
  kExportCoords,
  kExportTgx,
  kExportToMorvane,
  kExportMultiple,
  kImport,
  kImportMultiple,
  kRowCount
};

// The menu the host made and the command id of each item; an item that was
// not added keeps 0, which is never a command. The menu goes back to the
// host when the library unloads.
struct MenuState {
  std::uint32_t menu = 0;
  std::uint16_t menuCommand = 0;
  std::array<std::uint16_t, kRowCount> items{};

  MenuState() = default;
  MenuState(const MenuState&) = delete;
  MenuState& operator=(const MenuState&) = delete;
  ~MenuState() {
    // A registration that failed its binding left no menu table to call.
    if (menu == 0) return;
    try {
      if (const auto dispose = qapi::HostEntry<xtapi::xmvg::DisposeMenu>()) dispose(menu);
    } catch (...) {
    }
  }
};

MenuState& TheMenuState() {
  static MenuState state;
  return state;
}

// Custom callback codes of the two folder dialogs the menu opens.
constexpr int kSourceFolderDialog = 6;
constexpr int kImportFoldersDialog = 10;

// The button of a menu row: button 5 through its own accessor, the others
// through GetMenuButton.
template <int N>
Ref<Swing::AbstractButton<V, N>> MenuButton() {
  if constexpr (N == 5) {
    return Swing::AbstractButton<V, N>::Instance();
  } else {
    return GetMenuButton<N>();
  }
}

template <int N>
void FireMenuButton(V record) {
  if (const Ref<Swing::AbstractButton<V, N>> button = MenuButton<N>()) button->ActionPerformed(record);
}

template <int N>
void AddRow(Row row, bool wanted) {
  const Ref<Swing::AbstractButton<V, N>> button = MenuButton<N>();
  if (button && wanted) TheMenuState().items[row] = AddMenuItem(TheMenuState().menu, button->Name().Text());
}

// Enables the row's button and item while a document is current.
template <int N>
void UpdateRow(Row row) {
  const Ref<Swing::AbstractButton<V, N>> button = MenuButton<N>();
  if (!button) return;
  const bool enabled = CurDocAPI::HasCurrentDoc();
  button->SetEnabled(enabled);
  qapi::HostCall<xtapi::xmvg::EnableMenuItem>(TheMenuState().menu, TheMenuState().items[row], enabled ? 1 : 0);
}

bool IsItem(Row row, std::uint32_t command) {
  return TheMenuState().items[row] != 0 && TheMenuState().items[row] == command;
}

void OpenDialog(int customCode) { qapi::HostCall<xtapi::xcfh::OpenModalDialog>(CustomCode(customCode), nullptr); }

void ExportMultipleDocuments() {
  SetMultiDocMode(true);
  PluginOptions& options = GlobalPluginOptions();
  BrowsedFolder chosen;
  if (BrowseHostFolder("Browse for Source Folder with QXP files", options.GetPath(PluginOptions::kSourceBookPath),
                       nullptr, chosen) != xtapi::kNoError) {
    return;
  }
  xtapi::XTFileSpec folder{};
  std::string path;
  if (BrowsedFolderPath(chosen, folder, path) == xtapi::kNoError && !path.empty()) {
    options.SetPath(PluginOptions::kSourceBookPath, path, true, true);
  }
  ExportSourceFolder() = folder;
  OpenDialog(kSourceFolderDialog);
}

// Clears the multi-document flag however the command handler is left.
class MultiDocReset {
 public:
  MultiDocReset() = default;
  MultiDocReset(const MultiDocReset&) = delete;
  MultiDocReset& operator=(const MultiDocReset&) = delete;
  ~MultiDocReset() {
    try {
      if (DurnoInterface::Instance().IsMultiDocMode()) SetMultiDocMode(false);
    } catch (...) {
      ReportCaughtException();
    }
  }
};

}  // namespace

XTStatus Menus::AddItems::Handle(xtapi::xtaddmenuitemsrec*) {
  qapi::HostCall<xtapi::xmvg::NewCommandId>(&TheMenuState().menuCommand);
  TheMenuState().menu = CurDocAPI::CreatePluginMenu(TheMenuState().menuCommand);
  if (TheMenuState().menu == 0) return 0;
  const bool extended = DurnoInterface::Instance().IsExtendedMode();
  const PluginOptions& options = GlobalPluginOptions();
  AddRow<5>(kExportCurrent, true);
  AddRow<6>(kExportCoords, extended && options.IsAddMenuItemExportCoords());
  AddRow<7>(kExportTgx, extended && options.IsAddMenuItemExportTgx());
  AddRow<10>(kExportToMorvane, true);
  AddRow<8>(kExportMultiple, extended);
  AddRow<15>(kImport, true);
  AddRow<16>(kImportMultiple, extended);
  return 0;
}

XTStatus Menus::UpdateMenuItems::Handle(xtapi::xtupdatemenuitemsrec*) {
  // Items 2 and 3 follow their options alone, as when they were added.
  const PluginOptions& options = GlobalPluginOptions();
  UpdateRow<5>(kExportCurrent);
  if (options.IsAddMenuItemExportCoords()) UpdateRow<6>(kExportCoords);
  if (options.IsAddMenuItemExportTgx()) UpdateRow<7>(kExportTgx);
  return 0;
}

XTStatus Menus::DoMenuItem::Handle(xtapi::xthandlecommandrec* record) {
  const MultiDocReset reset;
  if (DurnoInterface::Instance().IsMultiDocMode()) SetMultiDocMode(false);
  if (!record) return 0;
  const std::uint32_t command = record->commandId;
  // The buttons never read the record: the command record stands in for theirs.
  V const passed = reinterpret_cast<V>(record);
  if (IsItem(kExportCurrent, command)) {
    FireExportButton(passed);
  } else if (IsItem(kExportCoords, command)) {
    FireMenuButton<6>(passed);
  } else if (IsItem(kExportTgx, command)) {
    FireMenuButton<7>(passed);
  } else if (IsItem(kExportToMorvane, command)) {
    FireMenuButton<10>(passed);
  } else if (IsItem(kImport, command)) {
    FireMenuButton<15>(passed);
  } else if (IsItem(kExportMultiple, command)) {
    ExportMultipleDocuments();
  } else if (IsItem(kImportMultiple, command)) {
    SetMultiDocMode(true);
    OpenDialog(kImportFoldersDialog);
  }
  return 0;
}

bool InstallMenus() {
  CBManager::SetCallBack(xtapi::kAddMenuItemsCode, MakeRef<Menus::AddItems>());
  RegisterCallBack(xtapi::kMenuCommandCode, &DoMenuItemEntry, xtapi::kDefaultPriority);
  CBManager::SetCallBack(xtapi::kUpdateMenuItemsCode, MakeRef<Menus::UpdateMenuItems>());
  return true;
}

XTStatus DoMenuItemEntry(void* record) {
  try {
    const Ref<Menus::DoMenuItem> handler = MakeRef<Menus::DoMenuItem>();
    handler->Handle(static_cast<xtapi::xthandlecommandrec*>(record));
  } catch (...) {
    ReportCaughtException();
  }
  return 0;
}

std::uint16_t AddMenuItem(std::uint32_t menu, const char* text) {
  std::uint16_t id = 0;
  qapi::HostCall<xtapi::xmvg::NewCommandId>(&id);
  const qapi::HostString item = qapi::MakeHostString(std::string_view(text, text ? std::strlen(text) : 0));
  if (item) qapi::HostCall<xtapi::xmvg::AppendMenuItem>(menu, id, item.Value());
  return id;
}

void SetMultiDocMode(bool on) { DurnoInterface::Instance().SetMultiDocMode(on); }

std::uint32_t PluginMenu() { return TheMenuState().menu; }

xtapi::XTStatus BrowseHostFolder(const char* prompt, const std::string& initialFolder, const char* secondText,
                                 BrowsedFolder& chosen) {
  // The host's chooser takes a path of at most this size; a longer one is
  // refused rather than cut to another folder.
  if (initialFolder.size() >= kBrowsePathCapacity) return xtapi::kBadName;
  char initial[kBrowsePathCapacity] = {};
  std::memcpy(initial, initialFolder.data(), initialFolder.size());

  xtapi::XTStatus failed = xtapi::kNoError;
  const auto note = [&](xtapi::XTStatus status) {
    if (failed == xtapi::kNoError) failed = status;
  };
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostString promptString = qapi::MakeHostString(prompt ? prompt : "", &status);
  note(status);
  const qapi::HostString initialString = qapi::MakeHostString(initial, &status);
  note(status);
  qapi::HostString second;
  if (secondText) {
    second = qapi::MakeHostString(secondText, &status);
    note(status);
  }
  BrowsedFolder folder;
  note(qapi::HostCall<xtapi::xcfh::BrowseFolder>(promptString.Value(), initialString.Value(), second.Value(),
                                                 &folder.volume, &folder.folderId));
  if (failed == xtapi::kNoError) chosen = folder;
  return failed;
}

xtapi::XTStatus BrowsedFolderPath(const BrowsedFolder& chosen, xtapi::XTFileSpec& folder, std::string& path) {
  path.clear();
  const std::int16_t status =
      pathToFsspec(chosen.volume, chosen.folderId, "", &folder, true, false, false, nullptr, false, false, nullptr);
  if (status != xtapi::kNoError) return status;
  // A path the next browse could not start from is not given.
  if (fsspecToPath(path, folder) != xtapi::kNoError || path.size() >= kBrowsePathCapacity) path.clear();
  return xtapi::kNoError;
}
