/*
 * Decides for each message box, dialog and failed assertion whether a person can answer it, and
 * otherwise writes a SUPPRESSED line to the report log. IsBatchRunOn and IsSilentRun combine the
 * batch marker, the batch settings and the mode flags of DurnoInterface. ShowMessageBox sets the
 * alert's parameter texts, shows the alert and clears the texts again, while ShowDialog uses
 * kDialogTexts only to log what a suppressed dialog would have shown.
 */
#include "Mixer/MessageGate.h"

#include <ostream>
#include <utility>

#include "BatchModeMark.h"
#include "BatchSettings.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "ReportLog.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostRegistration.h"
#include "kvl/assert_fail.h"
#include "xtapi/dialogs.h"
#include "xtapi/filespec.h"
#include "xtapi/host_state.h"

namespace {

// What a dialog shows, by its custom code (#n).
struct DialogTexts {
  int customCode;
  const char* title;
  const char* text;
};
constexpr DialogTexts kDialogTexts[] = {
    {1, "Result", "Export done"},
    {2, "Result", "Export failed"},
    {3, "Result", "Import done"},
    {4, "Result", "Import failed"},
    {5, "", "File was changed. Save it?"},
    {14, "", "Opening..."},
    {6, "Export Current Source Folder", ""},
    {7, "Target folder for KVR", ""},
    {8, "Target folder for PDF", ""},
    {9, "Target folder for KVR/PDF", ""},
    {10, "Import Morvane Files", ""},
    {11, "Overwrite files?", ""},
    {12, "Overwrite files?", ""},
    {13, "Overwrite files?", ""},
};

// Linear search comparing each table number, passed through CustomCode, with the code; the first
// hit wins and an unknown code logs an empty title and text.
std::pair<const char*, const char*> TextsOf(std::uint32_t code) {
  for (const DialogTexts& dialog : kDialogTexts) {
    if (CustomCode(dialog.customCode) == code) return {dialog.title, dialog.text};
  }
  return {"", ""};
}

}  // namespace

bool IsBatchRunOn() {
  if (IsBatchModeMarked()) return true;
  const BatchSettings& settings = BatchSettings::Instance();
  const int mode = settings.GetMode();
  // The marker alone is enough; settings count only when valid and holding a mode other than none
  // or done.
  return settings.IsValid() && mode != BatchSettings::kNone && mode != BatchSettings::kDone;
}

bool IsSilentRun() {
  const DurnoInterface& modes = DurnoInterface::Instance();
  return modes.IsMultiDocMode() || IsBatchRunOn() || modes.IsServerMode();
}

std::int16_t ShowMessageBox(std::int32_t, const std::string& text1, const std::string& text2, const std::string& text3,
                            const std::string& text4, bool force1, bool force2, bool force3) {
  if (IsSilentRun()) {
    ReportLog() << "\nSUPPRESSED MESSAGE BOX:\t" << text1 << "\t" << text2 << "\t" << text3 << "\t" << text4 << '\n';
    ReportLog().flush();
    // Silent with any force flag set, the box is logged and then still shown.
    if (!force1 && !force2 && !force3) return 0;
  }
  if (const xtapi::XTStatus status = setHostParamTexts(text1, text2, text3, text4); status != xtapi::kNoError) {
    return static_cast<std::int16_t>(status);
  }
  const auto show = qapi::HostEntry<xtapi::xate::ShowAlert>();
  // A missing alert entry point and an alert result of 0 both answer kNoRecord, without clearing
  // the parameter texts.
  if (!show || show(xtapi::xate::kMessageAlert) == 0) return static_cast<std::int16_t>(xtapi::kNoRecord);
  // The parameter texts are emptied so the next alert does not show these; that call's status is
  // the answer, so a shown box answers 0 when clearing succeeds.
  return static_cast<std::int16_t>(setHostParamTexts("", "", "", ""));
}

void ShowDialog(std::uint32_t code, std::int32_t, std::int32_t* result, const std::int32_t* defaultResult,
                bool forceMultiDoc, bool forceBatch, bool forceServer) {
  const DurnoInterface& modes = DurnoInterface::Instance();
  // Each mode is judged with its own flag: multi-document mode with forceMultiDoc set is still
  // silent when a batch run is on without forceBatch.
  const bool silent = (modes.IsMultiDocMode() && !forceMultiDoc) || (IsBatchRunOn() && !forceBatch) ||
                      (modes.IsServerMode() && !forceServer);
  if (silent) {
    const auto [title, text] = TextsOf(code);
    ReportLog() << "\nSUPPRESSED DIALOG:\t" << title << "\t->\t" << text << '\n';
    ReportLog().flush();
    // The default is copied only when both pointers are given; otherwise *result is untouched.
    if (result && defaultResult) *result = *defaultResult;
    // A force flag lets the dialog through only in its own mode: a prompt
    // forced for the multi-document mode would wait for nobody in a batch
    // or server run.
    return;
  }
  // The host's dialog call takes no argument: the dialog's callback knows
  // what it shows.
  DebugCheck(qapi::HostCall<xtapi::xcfh::OpenModalDialog>(code, result));
}

std::u16string WideTextOrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

void GatedAssertFail(const char* source, int line, const char* check) {
  if (IsSilentRun()) {
    // A null source or check is logged as empty text.
    ReportLog() << "\nSUPPRESSED MESSAGE BOX:\tUnexpected error at " << (source ? source : "") << " " << line << "\t"
                << (check ? check : "") << '\n';
    ReportLog().flush();
    return;
  }
  kvl::AssertFail(source, line, check);
}
