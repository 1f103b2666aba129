/*
 * Implements the dialog callbacks the host calls for the plug-in's dialogs. Each one runs its body
 * through DispatchDialogMessage, first answers the host's resource request through
 * NameDialogResource, then reacts to setup, shown, item-hit, confirmed or periodic messages. When
 * the source-folder dialog is confirmed, it stores its two check boxes in the shared
 * SourceFolderChoices record and opens the matching target-folder dialog by custom code. The three
 * overwrite prompts share one handler that sets or clears the process-wide
 * OverwritePromptCancelled flag. The Opening dialog starts a host timer and, on each tick, clicks
 * a button of any host alert it finds.
 */
#include "XTension/DialogCallbacks.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostDialogs.h"
#include "XTension/DebugReport.h"
#include "XTension/DialogResources.h"
#include "XTension/HostRegistration.h"
#include "platform/win_system.h"
#include "xtapi/dialogs.h"

namespace {

namespace dr = dialog_resources;

// Custom codes of the dialogs the source-folder dialog opens.
constexpr int kKvrTargetDialog = 7;
// These codes go to OpenModalDialog through CustomCode. The combined code 9 is chosen only when
// both check boxes are ticked.
constexpr int kPdfTargetDialog = 8;
constexpr int kKvrPdfTargetDialog = 9;

// How often the "Opening..." dialog looks for an alert to dismiss, in ms.
constexpr std::int32_t kOpeningInterval = 40;
// The host's alert windows and the button "Opening..." clicks in them.
constexpr const char* kAlertClass = "#32770";
// Searched in this order. The first window of class kAlertClass with one of these titles is the
// one clicked.
constexpr const char* kAlertTitles[] = {"QuarkXPress (tm)", "QuarkXPress Passport (tm)"};
constexpr int kAlertButton = 2;
// Where the click lands, in the button's own coordinates (x 1, y 1).
constexpr LPARAM kClickPosition = 0x10001;

// Body for dialogs that need nothing but their resource named. Every other message is left
// unhandled.
XTStatus ResourceOnly(void* record, std::int32_t resource) {
  return DispatchDialogMessage(record, [resource](xtapi::XTDialogRec& r) { NameDialogResource(r, resource); });
}

// Opens the dialog registered under a custom code as a modal dialog, with no extra data.
void OpenDialog(int customCode) {
  DebugCheck(qapi::HostCall<xtapi::xcfh::OpenModalDialog>(CustomCode(customCode), nullptr));
}

// Reads a dialog item's value from the host and narrows it to 16 bits. The value stays 0 if the
// host call does not write it.
std::int16_t CheckBoxValue(std::int32_t item) {
  std::int32_t value = 0;
  DebugCheck(qapi::HostCall<xtapi::xcfh::GetItemValue>(item, &value));
  return static_cast<std::int16_t>(value);
}

// Shared body of the three overwrite prompts. Setup makes items.cancel the dialog's cancel item.
// Cancel and No both end the dialog with the cancel result, but Cancel sets
// OverwritePromptCancelled and No clears it, so the reader can tell them apart. Yes confirms.
XTStatus OverwritePrompt(void* record, std::int32_t resource, const dr::OverwriteItems& items) {
  return DispatchDialogMessage(record, [&](xtapi::XTDialogRec& r) {
    if (NameDialogResource(r, resource)) return;
    if (r.message == xtapi::kDialogSetUp) {
      DebugCheck(qapi::HostCall<xtapi::xcfh::SetCancelItem>(items.cancel));
      r.handled = 1;
    } else if (r.message == xtapi::kDialogItemHit) {
      if (r.itemId == items.cancel) {
        OverwritePromptCancelled() = true;
        EndCurrentDialog(xtapi::kDialogResultCancel);
      } else if (r.itemId == items.no) {
        OverwritePromptCancelled() = false;
        EndCurrentDialog(xtapi::kDialogResultCancel);
      } else if (r.itemId == items.yes) {
        // Yes leaves the flag as it was, so a Cancel that the reader has not yet cleared still
        // reads as cancelled.
        EndCurrentDialog(xtapi::kDialogResultConfirm);
      }
    }
  });
}

// Clicks button 2 of a host alert, which would otherwise hold the opening
// document up until someone answered it.
void DismissHostAlert() {
  HWND alert = nullptr;
  // Tries each known title in turn and stops at the first window found.
  for (const char* title : kAlertTitles) {
    alert = FindWindowA(kAlertClass, title);
    if (alert) break;
  }
  // No alert is open: nothing to do on this tick.
  if (!alert) return;
  const HWND button = GetDlgItem(alert, kAlertButton);
  if (!button) return;
  // Posts a press and then a release to the button itself, so the button receives a full left
  // click; posting queues the messages instead of waiting for them.
  PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, kClickPosition);
  PostMessageA(button, WM_LBUTTONUP, 0, kClickPosition);
}

}  // namespace

// Answers only the which-resource message. It writes the id into record.result when a result
// pointer is given and marks the message handled. Any other message is left untouched and gives
// false, so the caller goes on to its own handling.
bool NameDialogResource(xtapi::XTDialogRec& record, std::int32_t resource) {
  if (record.message != xtapi::kDialogWhichResource) return false;
  if (record.result) *record.result = resource;
  record.handled = 1;
  return true;
}

void EndCurrentDialog(std::int32_t result) { DebugCheck(qapi::HostCall<xtapi::xcfh::EndDialog>(result)); }

// A function-local static, so the flag exists from its first use in any callback; it starts false
// and lasts for the process.
bool& OverwritePromptCancelled() {
  static bool cancelled = false;
  return cancelled;
}

// The one record the source-folder dialog fills on confirmation. It keeps the last confirmed
// values until the dialog is confirmed again.
SourceFolderChoice& SourceFolderChoices() {
  static SourceFolderChoice choice;
  return choice;
}

XTStatus ProgressDialogCallBack(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) {
    if (NameDialogResource(r, dr::kProgress)) return;
    if (r.message == xtapi::kDialogSetUp) {
      // The text line starts empty and the bar at nothing.
      SetDialogItemText(dr::kProgressText, "");
      DebugCheck(qapi::HostCall<xtapi::xzhe::SetProgress>(dr::kProgressBar, 100, 0));
      r.handled = 1;
    }
  });
}

// These five dialogs only have their resource named; their item hits are not handled here.
XTStatus ExportDoneDialogCallBack(void* record) { return ResourceOnly(record, dr::kExportDone); }
XTStatus ExportFailedDialogCallBack(void* record) { return ResourceOnly(record, dr::kExportFailed); }
XTStatus ImportDoneDialogCallBack(void* record) { return ResourceOnly(record, dr::kImportDone); }
XTStatus ImportFailedDialogCallBack(void* record) { return ResourceOnly(record, dr::kImportFailed); }
XTStatus SavePromptDialogCallBack(void* record) { return ResourceOnly(record, dr::kSavePrompt); }

XTStatus SourceFolderDialogCallBack(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) {
    if (NameDialogResource(r, dr::kSourceFolder)) return;
    switch (r.message) {
      case xtapi::kDialogSetUp:
        // Both check boxes start unticked. The two host statuses are added together so that one
        // DebugCheck call covers both calls.
        DebugCheck(qapi::HostCall<xtapi::xcfh::SetItemValue>(dr::kGenerateKvr, 0) +
                   qapi::HostCall<xtapi::xcfh::SetItemValue>(dr::kGeneratePdf, 0));
        r.handled = 1;
        break;
      case xtapi::kDialogShown:
        // Both boxes are enabled once the dialog has been shown.
        DebugCheck(qapi::HostCall<xtapi::xcfh::EnableItem>(dr::kGenerateKvr, 1) +
                   qapi::HostCall<xtapi::xcfh::EnableItem>(dr::kGeneratePdf, 1));
        break;
      case xtapi::kDialogItemHit:
        if (r.itemId == dr::kSourceFolderOk) EndCurrentDialog(xtapi::kDialogResultConfirm);
        if (r.itemId == dr::kSourceFolderCancel) EndCurrentDialog(xtapi::kDialogResultCancel);
        break;
      // The box values are stored before the next dialog opens, so whatever follows can read them.
      // Only a value of 1 counts as ticked: kvr 1 and pdf 0 opens code 7, and with neither ticked
      // no dialog opens.
      case xtapi::kDialogConfirmed: {
        SourceFolderChoice& choice = SourceFolderChoices();
        choice.kvr = CheckBoxValue(dr::kGenerateKvr);
        choice.pdf = CheckBoxValue(dr::kGeneratePdf);
        if (choice.kvr == 1 && choice.pdf == 1) {
          OpenDialog(kKvrPdfTargetDialog);
        } else if (choice.kvr == 1) {
          OpenDialog(kKvrTargetDialog);
        } else if (choice.pdf == 1) {
          OpenDialog(kPdfTargetDialog);
        }
        break;
      }
      default:
        break;
    }
  });
}

XTStatus KvrOverwriteDialogCallBack(void* record) {
  return OverwritePrompt(record, dr::kKvrOverwrite, dr::kKvrOverwriteItems);
}
XTStatus PdfOverwriteDialogCallBack(void* record) {
  return OverwritePrompt(record, dr::kPdfOverwrite, dr::kPdfOverwriteItems);
}
XTStatus QxpOverwriteDialogCallBack(void* record) {
  return OverwritePrompt(record, dr::kQxpOverwrite, dr::kQxpOverwriteItems);
}

XTStatus OpeningDialogCallBack(void* record) {
  return DispatchDialogMessage(record, [](xtapi::XTDialogRec& r) {
    // Naming the resource also starts a periodic host timer of kOpeningInterval ms. Each periodic
    // message that follows tries to dismiss one host alert.
    if (NameDialogResource(r, dr::kOpening)) {
      DebugCheck(qapi::HostCall<xtapi::xcfh::SetDialogTimer>(kOpeningInterval, 0, 0));
    } else if (r.message == xtapi::kDialogPeriodic) {
      DismissHostAlert();
      r.handled = 1;
    }
  });
}
