// Dialog table: the plug-ins' dialogs and the host's folder chooser. A dialog
// is opened by the callback code its dialog callback was registered under;
// the callback names the dialog's resource (xtapi/resources.h) and the host
// then sends it dialog messages until the dialog ends. Modal dialogs run
// before the opening call returns; modeless ones (progress displays) stay
// until the plug-in ends them.
//
// Item calls act on the current dialog: the one whose callback the host is
// calling, or the one a plug-in made current with BeginDialogWork.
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
inline constexpr std::uint32_t kDialogShown = 0;                   // shown: the items take their first state
inline constexpr std::uint32_t kDialogItemHit = 2;                 // an item was clicked
inline constexpr std::uint32_t kDialogItemEdited = 3;              // the user typed into an edit item
inline constexpr std::uint32_t kDialogPeriodic = 24;               // the dialog's timer (SetDialogTimer) ran out
// The dialog was closed with its confirming result (1); its items can still
// be read. Sent to no dialog that ends otherwise.
inline constexpr std::uint32_t kDialogConfirmed = 0x08000001;

// Results a dialog ends with, and what the opening call answers for them.
inline constexpr std::int32_t kDialogResultConfirm = 1;
inline constexpr std::int32_t kDialogResultCancel = 0;
inline constexpr std::int32_t kDialogAnswerConfirmed = 2;  // ended with kDialogResultConfirm
inline constexpr std::int32_t kDialogAnswerCancelled = 1;  // ended with anything else

// The user cancelled a chooser.
inline constexpr XTStatus kUserCanceled = -128;

namespace xcfh {
inline constexpr std::uint32_t kCode = FourCC("XCFH");
// Runs the modal dialog of the callback code and returns when it has ended;
// `answer` (when given) receives kDialogAnswerConfirmed or
// kDialogAnswerCancelled. A dialog whose callback names no resource the host
// knows is not shown (kNotAvailable, `answer` unchanged).
using OpenModalDialog = Entry<kCode, 2, XTStatus (*)(std::uint32_t callbackCode, std::int32_t* answer)>;
// Ends the current dialog with a result (kDialogResultConfirm for the
// confirming button, kDialogResultCancel otherwise). A modal dialog closes
// when its callback returns; a modeless one closes at once.
using EndDialog = Entry<kCode, 3, XTStatus (*)(std::int32_t result)>;
// Lets the user choose a folder: the prompt, the folder shown first and an
// optional second text are host strings (0 for none). On success the chosen
// folder is named by its volume and folder id (see xtapi/filespec.h);
// kUserCanceled when the user cancels.
using BrowseFolder = Entry<kCode, 4,
                           XTStatus (*)(std::uint32_t prompt, std::uint32_t initialFolder, std::uint32_t secondText,
                                        std::int16_t* volume, std::int32_t* folderId)>;
// Makes and shows the modeless dialog of the callback code; `dialog`
// receives its handle (never 0).
using CreateModelessDialog = Entry<kCode, 5, XTStatus (*)(std::uint32_t callbackCode, std::uint32_t* dialog)>;
// Brings a modeless dialog to the front.
using ShowDialogWindow = Entry<kCode, 6, XTStatus (*)(std::uint32_t dialog)>;
// Makes `dialog` current for the item calls that follow; `previous`
// receives the dialog that was current (0: none), for EndDialogWork.
using BeginDialogWork = Entry<kCode, 7, XTStatus (*)(std::uint32_t dialog, std::uint32_t* previous)>;
using EndDialogWork = Entry<kCode, 8, XTStatus (*)(std::uint32_t previous)>;
// Item calls on the current dialog.
using SetItemText = Entry<kCode, 9, XTStatus (*)(std::int32_t item, std::uint32_t text)>;
// The value of a check box: 0 clear, 1 ticked.
using SetItemValue = Entry<kCode, 10, XTStatus (*)(std::int32_t item, std::int32_t value)>;
using GetItemValue = Entry<kCode, 11, XTStatus (*)(std::int32_t item, std::int32_t* value)>;
// A disabled item cannot be clicked.
using EnableItem = Entry<kCode, 12, XTStatus (*)(std::int32_t item, std::int32_t enable)>;
// The item the host clicks when the user presses Escape or closes the
// dialog's window (without one: item 2).
using SetCancelItem = Entry<kCode, 13, XTStatus (*)(std::int32_t item)>;
// Starts the current dialog's timer: every `interval` milliseconds while
// the host waits for the user (its own alerts included) the dialog gets
// kDialogPeriodic. The other two arguments are 0.
using SetDialogTimer = Entry<kCode, 14, XTStatus (*)(std::int32_t interval, std::int32_t, std::int32_t)>;
// The text of an item (an edit item's as the user left it) as a new host
// string in `text`, which the caller disposes.
using GetItemText = Entry<kCode, 15, XTStatus (*)(std::int32_t item, std::uint32_t* text)>;
// Prepares an edit item: `flags` (kEditPlainText: the field keeps text, no
// number), its width and height in points, the most characters typing may
// leave in it, and the range of a numeric field (the upper end 16.16 fixed
// point; a text field ignores it).
using SetUpEditItem = Entry<kCode, 16,
                            XTStatus (*)(std::int32_t item, std::int32_t flags, std::int32_t width, std::int32_t limit,
                                         std::int32_t minimum, std::int32_t maximum, std::int32_t height)>;
inline constexpr std::int32_t kEditPlainText = 32;
}  // namespace xcfh

// The progress controls of the current dialog.
namespace xzhe {
inline constexpr std::uint32_t kCode = FourCC("XZHE");
// Shows `value` of `maximum` in the progress control `item`.
using SetProgress = Entry<kCode, 1, XTStatus (*)(std::int32_t item, std::int32_t maximum, std::int32_t value)>;
}  // namespace xzhe

}  // namespace xtapi
