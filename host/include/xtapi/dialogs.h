// Dialog table: modal dialogs that a plug-in's dialog callback drives, and the
// host's folder chooser. A dialog is opened by the callback code its dialog
// callback was registered under; the host then sends that callback dialog
// messages until the dialog ends.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

// What a dialog callback receives. Word 0 is the callback code, as in every
// callback record.
struct XTDialogRec {
  std::uint32_t code;
  std::uint32_t message;  // one of the dialog messages below
  std::int32_t itemId;    // the clicked item, for kDialogItemHit
  std::int32_t* result;   // kDialogWhichResource: receives the resource id
  std::uint32_t handled;  // the callback sets 1 when it handled the message
};

// Dialog messages, in the order a dialog receives them.
inline constexpr std::uint32_t kDialogWhichResource = 0x80000000;  // name the dialog's resource
inline constexpr std::uint32_t kDialogSetUp = 0x80000002;          // the items exist, nothing is shown yet
inline constexpr std::uint32_t kDialogShown = 0;                   // the dialog is on screen
inline constexpr std::uint32_t kDialogItemHit = 2;                 // an item was clicked
inline constexpr std::uint32_t kDialogEnded = 0x08000001;          // the dialog has ended, its items still readable

// The user cancelled a chooser.
inline constexpr XTStatus kUserCanceled = -128;

namespace xcfh {
inline constexpr std::uint32_t kCode = FourCC("XCFH");
// Runs the dialog of the callback code; returns when it has ended, with the
// result it ended with (when `result` is given).
using OpenModalDialog = Entry<kCode, 2, XTStatus (*)(std::uint32_t callbackCode, std::int32_t* result)>;
// Ends the innermost running dialog with a result (1 confirms).
using EndModalDialog = Entry<kCode, 3, XTStatus (*)(std::int32_t result)>;
// Lets the user choose a folder: the prompt, the folder shown first and an
// optional second text are host strings (0 for none). On success the chosen
// folder is named by its volume and folder id (see xtapi/filespec.h);
// kUserCanceled when the user cancels.
using BrowseFolder = Entry<kCode, 4,
                           XTStatus (*)(std::uint32_t prompt, std::uint32_t initialFolder, std::uint32_t secondText,
                                        std::int16_t* volume, std::int32_t* folderId)>;
}  // namespace xcfh

}  // namespace xtapi
