/*
 * Runs the export commands. The three project exports share RunExportAction, which needs a current
 * document, wraps it in a project reference, makes the conversion record follow the project's own
 * path, and logs the start. It then offers to save a changed project, settles the target file, and
 * hands both to the action's stage. OfferToSave chooses by the auto-overwrite option whether to
 * ask, and SettleTarget creates the target in silent runs or lets the user pick it. Action 11
 * resets the record for a container export, opens a chosen project behind a modeless dialog,
 * confirms saving if it was already open and changed, then passes the record to InvokeAction.
 */
#include "Filter/ExportActions.h"

#include <cstring>
#include <iomanip>
#include <new>
#include <sstream>

#include "BatchSettings.h"
#include "CnvTools/FileErrorText.h"
#include "CnvTools/PathFunctions.h"
#include "Filter/CodePage_DN.h"
#include "Filter/ExportFiles.h"
#include "Filter/ExportProto.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/HostText.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "ReportLog.h"
#include "XTension/ConversionActions.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DebugReport.h"
#include "XTension/DialogResources.h"
#include "XTension/DurnoInterface.h"
#include "XTension/FileChoosers.h"
#include "XTension/HostRegistration.h"
#include "XTension/PendingServices.h"
#include "XTension/ProgressWindow.h"
#include "XTension/Swing.h"
#include "xtapi/dialogs.h"
#include "xtapi/documents.h"
#include "xtapi/host_state.h"

namespace {

// Custom codes of the dialogs the actions show.
constexpr int kExportFailedDialog = 2;
constexpr int kSavePromptDialog = 5;
constexpr int kOpeningDialog = 14;
// Answers of the save prompt: 1 stops, anything else saves.
constexpr std::int32_t kSaveRefused = 1;
// The default answer when the option always allows saving.
constexpr std::int32_t kSaveConfirmed = 2;

// Codes passed with the file name to ReportInternalError, one for each internal failure below.
constexpr int kNoSpecLine = 1187;
constexpr int kNoCurrentDocLine = 1412;
constexpr int kStillUnsavedLine = 1436;

// The name an unsaved document's spec gets; it is copied into `name` with strncpy capped at one
// byte less than the field, so the zeroed last byte stays a terminator.
constexpr char kUnsavedName[] = "New Unsaved Document";

void ExportFailed() { ShowDialog(CustomCode(kExportFailedDialog), 0, nullptr, nullptr); }

// Each piece is flushed at once, so the report log holds it before the next step runs.
void Log(const std::string& text) {
  ReportLog() << text;
  ReportLog().flush();
}

// Pads the name to 10 columns and the value to 70, both left-aligned. For example "Source:" plus a
// path gives "Source:   " followed by the path, padded to 70. A longer value is written whole,
// because setw only pads.
std::string FieldLine(const char* name, const std::string& value) {
  std::ostringstream line;
  line << std::left << std::setw(10) << name << std::setw(70) << value << '\n';
  return line.str();
}

// True for batch runs and server mode, where the save prompt is skipped and the project is saved
// outright.
bool BatchOrServerRunning() {
  return BatchSettings::Instance().IsRunning() || DurnoInterface::Instance().IsServerMode();
}

// The save prompt of a changed project; false when the export must stop
// (the project is closed then when the user refused).
bool OfferToSave(QuarkDoc& project, xtapi::XTFileSpec& projectSpec) {
  if (BatchOrServerRunning()) {
    if (project.Save()) return true;
    // Nobody sees a dialog in these runs: the log is all they leave.
    Log("Export: the changed project could not be saved\n");
    return false;
  }
  // Option 2 saves by default; option 1 uses the remembered answer, which is -1 until one is
  // given; any other option refuses. Only option 0, or option 1 with nothing remembered yet, asks.
  // So a first run under option 1 asks and remembers a 2, and later runs save without asking.
  // Option 3 would neither ask nor save.
  const int option = GlobalPluginOptions().GetAutoOverwriteSource();
  RememberedSaveAnswer& remembered = SaveAnswer();
  const std::int32_t byDefault = option == 2 ? kSaveConfirmed : option == 1 ? remembered.answer : kSaveRefused;
  const bool ask = option == 0 || (option == 1 && !remembered.remembered);
  std::int32_t answer = byDefault;
  // The answer is seeded with the default, and `ask` tells the dialog whether to put the question.
  ShowDialog(CustomCode(kSavePromptDialog), 0, &answer, &byDefault, ask);
  // Only the first answer given under option 1 is kept, for every later export in the process.
  if (option == 1 && !remembered.remembered) {
    remembered.answer = answer;
    remembered.remembered = true;
  }
  // A refusal closes the current project and discards its changes before the failure dialog.
  if (answer == kSaveRefused) {
    Log("User pressed CANCEL or auto-saving is not allowed.\n");
    CloseCurrentProject(-1, xtapi::kCloseDiscard);
    ExportFailed();
    return false;
  }
  Log("User pressed OK or auto-saving is allowed => Trying to save file ... ");
  if (!project.Save()) {
    Log("FAILED\n");
    ExportFailed();
    return false;
  }
  Log("OK\n");
  // The spec is read again after the save, so the interactive target chooser starts from the saved
  // project's file.
  project.GetFileSpec(projectSpec);
  return true;
}

// The target's host file: created unattended, chosen interactively.
bool SettleTarget(const ExportActionRow& row, XTVoidRec* record, const xtapi::XTFileSpec& projectSpec,
                  xtapi::XTFileSpec& targetSpec) {
  // Silent runs open the recorded target path without replacing it. Interactive runs start from
  // the project's file and let the row's chooser change it.
  ConversionSpec& conversion = CurrentConversion();
  if (IsSilentRun()) {
    // An existing target is never emptied here: the stage writes beside it
    // and replaces it only with a complete result.
    const bool replace = false;
    // No recorded target names no file: the host would answer with its
    // root folder.
    if (conversion.target.PathAsGiven().empty() ||
        OpenHostFileSpec(conversion.target, targetSpec, replace, xtapi::kHostCreator, kNoFileTypeCode) !=
            xtapi::kNoError) {
      Log("Export: the target could not be created: " + conversion.target.PathAsGiven() + "\n");
      CloseCurrentProject(-1, xtapi::kCloseDiscard);
      return false;
    }
    return true;
  }
  targetSpec = projectSpec;
  // On a cancelled chooser only the container row closes the project; every row beeps and shows
  // the failure dialog.
  if (!row.chooseTarget(targetSpec)) {
    if (row.closeOnTargetCancel) CloseCurrentProject(-1, xtapi::kCloseDiscard);
    fireBeepAction(record);
    ExportFailed();
    return false;
  }
  std::string memory;
  LogHostMemory(memory, 0);
  Log(memory + "\nUser selected missing target:\n" + FieldLine("Target:", conversion.target.PathAsGiven()));
  return true;
}

}  // namespace

// Of the three rows, only the container row has closeOnTargetCancel set.
const ExportActionRow kContainerExportRow{kConvertToContainer, "Starting export ...", &ChooseKvrOutputFile,
                                          &OverwriteContainers, true};
const ExportActionRow kCoordinatesExportRow{kConvertToCoordinates, "Starting export coordinates ...",
                                            &ChooseCoordsOutputFile, &OverwriteCoordinates, false};
const ExportActionRow kTgxExportRow{kConvertToTgx, "Starting export XTags ...", &ChooseTgxOutputFile, &OverwriteTgx,
                                    false};

// A function-local static, so there is one answer for the whole process, made on the first call.
RememberedSaveAnswer& SaveAnswer() {
  static RememberedSaveAnswer answer;
  return answer;
}

void RunExportAction(const ExportActionRow& row, XTVoidRec* record, const ExportStage& stage) {
  // One paragraph-id set per run, handed to the stage. The settings guard restores the host
  // settings on every return below.
  ParagraphIds ids;
  const CurDocAPI::HostSettingsGuard settings;
  if (!CurDocAPI::HasCurrentDoc()) {
    ExportFailed();
    return;
  }
  Ref<QuarkDoc> project;
  try {
    // A failed allocation of the project reference ends the action with the failure dialog.
    project = MakeRef<QuarkDoc>();
  } catch (const std::bad_alloc&) {
    ExportFailed();
    return;
  }
  if (CurDocAPI::NeedsSave()) project->RebuildFontList();

  ConversionSpec& conversion = CurrentConversion();
  xtapi::XTFileSpec projectSpec{};
  // An unsaved document only gets the placeholder name, and the conversion record is left
  // untouched.
  if (CurDocAPI::IsDocFlagSet()) {
    std::strncpy(projectSpec.name, kUnsavedName, sizeof projectSpec.name - 1);
  } else {
    if (project->GetFileSpec(projectSpec) != xtapi::kNoError) {
      ReportInternalError("ExportActions", kNoSpecLine);
      ExportFailed();
      return;
    }
    std::string path;
    // When the project's own path differs from the recorded source, the record is reset for this
    // row's kind with that path as source. The recorded target is copied before Reset, so it
    // survives the reset.
    if (fsspecToPath(path, projectSpec) == xtapi::kNoError && !path.empty() &&
        !stringsEqual(path, conversion.source.PathAsGiven(), false)) {
      const std::string target = conversion.target.PathAsGiven();
      conversion.Reset();
      conversion.kind = row.kind;
      AssignFileTypes(conversion);
      SetConversionFile(conversion.source, path);
      SetConversionFile(conversion.target, target);
    }
  }

  std::string memory;
  LogHostMemory(memory, 0);
  const std::string target = conversion.target.PathAsGiven();
  Log("\n" + std::string(80, '*') + "\n" + memory + "\n" + row.startLine + "\n" +
      FieldLine("Source:", conversion.source.PathAsGiven()) +
      FieldLine("Target:", target.empty() ? "<YET UNSET>" : target));

  // The save prompt is offered only when the project's view flag is set; a false from the prompt
  // or from target settling ends the action before the stage.
  if (project->GetViewFlag() && !OfferToSave(*project, projectSpec)) return;
  xtapi::XTFileSpec targetSpec{};
  if (!SettleTarget(row, record, projectSpec, targetSpec)) return;
  // The stage gets the record's source path, which may just have been replaced by the project's
  // own path.
  stage(project, projectSpec, targetSpec, conversion.source.PathAsGiven(), ids);
}

// ---- the actions ------------------------------------------------------------

template <>
void Swing::ActionAdapter<XTVoidRec*, 9>::ActionPerformed(XTVoidRec* record) {
  // Actions 9, 13 and 14 differ only in their row and stage.
  RunExportAction(kContainerExportRow, record, &ExportToContainer);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 13>::ActionPerformed(XTVoidRec* record) {
  RunExportAction(kCoordinatesExportRow, record, &ExportToCoordinates);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 14>::ActionPerformed(XTVoidRec* record) {
  RunExportAction(kTgxExportRow, record, &ExportToTgx);
}

// Export of a chosen project: the record is reset for a container export before the file chooser,
// so a cancelled chooser leaves it reset.
template <>
void Swing::ActionAdapter<XTVoidRec*, 11>::ActionPerformed(XTVoidRec* record) {
  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = kConvertToContainer;
  AssignFileTypes(conversion);
  // The static keeps the last chosen spec across calls; it is overwritten only after a successful
  // choice.
  static xtapi::XTFileSpec chosen{};
  xtapi::XTFileSpec spec{};
  if (!ChooseExportDocument(spec)) return;
  chosen = spec;
  OverwriteImportResults() = true;
  OverwriteContainers() = true;
  OverwritePdf() = true;

  const CurDocAPI::HostSettingsGuard settings;
  // Read before opening: an unchanged value afterwards, together with unsaved changes, means the
  // chosen project was already open and changed.
  const std::int32_t before = CurDocAPI::GetHostDocValue();
  std::uint32_t opening = 0;
  // The opening dialog is shown only when it could be created; otherwise `opening` stays 0 and is
  // not updated later.
  if (qapi::HostCall<xtapi::xcfh::CreateModelessDialog>(CustomCode(kOpeningDialog), &opening) == xtapi::kNoError) {
    qapi::HostCall<xtapi::xcfh::ShowDialogWindow>(opening);
  }
  const std::uint16_t frontBefore = CurDocAPI::GetCurrentDocId();
  xtapi::XTStatus status = xtapi::kNoError;
  bool opened = CurDocAPI::Open(chosen, false, &status);
  // The host counts an open that failed inside it as well: an open with a
  // problem reported that brought no document to the front opened nothing,
  // and the project that was in front is not the one chosen.
  if (opened && status != xtapi::kNoError && CurDocAPI::GetCurrentDocId() == frontBefore) opened = false;
  if (opening != 0) HostDialogUpdate(opening);
  if (!opened) {
    ReportFailureCause("cannot be opened as a project (" + HostStatusText(status) +
                       "): " + conversion.source.PathAsGiven());
    ShowMessageBox(0, "Unable to open the file: '", conversion.source.PathAsGiven(), "'", "");
    return;
  }
  // A missing current document after a successful open is only reported; the action goes on.
  if (!CurDocAPI::HasCurrentDoc()) ReportInternalError("ExportActions", kNoCurrentDocLine);
  if (CurDocAPI::GetHostDocValue() == before && CurDocAPI::NeedsSave()) {
    setHostParamTexts(conversion.source.PathAsGiven(), ":\nDocument is already opened and was changed",
                      "\nDo save it and start export any way?", "");
    std::int32_t answer = 0;
    // If the alert entry is unavailable, the answer stays 0. Any answer but kSaveAndExportGo ends
    // the action.
    if (const auto show = qapi::HostEntry<xtapi::xate::ShowAlert>()) {
      answer = show(dialog_resources::kSaveAndExportAlert);
    }
    if (answer != dialog_resources::kSaveAndExportGo) return;
    // A save that leaves the project unsaved is reported, but the export still goes ahead.
    if (!CurDocAPI::SaveIfNeeded()) ReportInternalError("ExportActions", kStillUnsavedLine);
  }
  InvokeAction(record);
}
