// The plug-ins' dialogs while they are open: their items (from the dialog's
// resource) with texts, check-box values, enabled states and progress, the
// current dialog that item calls act on, and the runs of modal and modeless
// dialogs through their dialog callbacks. Every step is journalled; clicks
// come from the UI script, and a dialog left without clicks is confirmed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xtapi/resources.h"
#include "xtapi/xtapi.h"

namespace xthost {

class Host;

struct DialogItem {
  std::int32_t id = xtapi::kUnnamedItem;
  std::uint32_t kind = xtapi::kItemStaticText;
  std::u16string text;
  std::u16string controlClass;
  std::int32_t value = 0;    // check box: 0 or 1; progress control: the value shown
  std::int32_t maximum = 0;  // progress control
  std::int32_t limit = 0;    // edit item: the most characters typing leaves in it, 0: any number
  bool enabled = true;

  bool IsProgress() const { return kind == xtapi::kItemControl && controlClass == xtapi::kProgressControlClass; }
  bool IsEdit() const { return kind == xtapi::kItemEditText; }
  bool IsClickable() const { return kind != xtapi::kItemStaticText && id != xtapi::kUnnamedItem; }
};

struct HostDialog {
  std::uint32_t handle = 0;
  std::uint32_t code = 0;  // its dialog callback's code
  bool modal = true;
  std::int32_t resource = 0;
  std::u16string title;
  std::vector<DialogItem> items;
  std::int32_t cancelItem = 0;  // 0: none named
  std::int32_t timer = 0;       // the interval of its periodic message, 0: none
  bool ended = false;
  std::int32_t result = 0;
  std::uint32_t window = 0;  // in the WindowList

  DialogItem* Item(std::int32_t id);
  // "code=0x1006", how the journal names the dialog.
  std::string Name() const;
};

class DialogRegistry {
 public:
  HostDialog* Find(std::uint32_t handle);
  // Adds the dialog under a fresh handle; answers it.
  HostDialog& Add(HostDialog dialog);
  void Remove(std::uint32_t handle);
  // Open dialogs in the order they were made.
  std::vector<std::uint32_t> Handles() const;
  std::size_t ModalCount() const;
  bool Empty() const { return dialogs_.empty(); }

  // The dialog item calls act on; 0: none.
  std::uint32_t Current() const { return current_; }
  // Makes `handle` current (0, or a dialog that is gone, makes none current).
  void SetCurrent(std::uint32_t handle) { current_ = Find(handle) ? handle : 0; }

 private:
  // Held by pointer: a callback may open further dialogs while a caller
  // holds one.
  std::map<std::uint32_t, std::unique_ptr<HostDialog>> dialogs_;
  std::uint32_t current_ = 0;
  std::uint32_t next_ = 0;
};

// Reads the resource named by `dialog.resource` into its title and items;
// false when the plug-ins' modules hold no usable one.
bool LoadTemplate(Host& host, HostDialog& dialog);

// The opening call of a modal dialog (xtapi::xcfh::OpenModalDialog).
xtapi::XTStatus RunModalDialog(Host& host, std::uint32_t code, std::int32_t* answer);
// Makes a modeless dialog (xtapi::xcfh::CreateModelessDialog).
xtapi::XTStatus CreateModelessDialog(Host& host, std::uint32_t code, std::uint32_t* handle);
// Ends the current dialog (xtapi::xcfh::EndDialog).
xtapi::XTStatus EndCurrentDialog(Host& host, std::int32_t result);
// Sends kDialogPeriodic to every open dialog whose timer runs, as the host
// does whenever it waits for the user.
void SendPeriodicMessages(Host& host);
// Closes every dialog still open (the plug-ins are going), journalling each.
void CloseLeftDialogs(Host& host);

}  // namespace xthost
