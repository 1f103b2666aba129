/*
 * A thin layer over the host's document calls for the document the host calls current. Each state
 * query reads the host's document record again for the id reported as current. Saving and opening
 * judge success by comparing state before and after the host call: SaveIfNeeded asks NeedsSave
 * again, and Open compares the document counter. SaveHostSettings and RestoreHostSettings work as
 * a pair, which HostSettingsGuard ties to a scope.
 */
#include "QAPI/CurDocAPI.h"

#include <cstring>
#include <ostream>

#include "CnvTools/PathFunctions.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/CurrentDocLocation.h"
#include "Mixer/HostFileSpec.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "ReportLog.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "xtapi/documents.h"
#include "xtapi/host_state.h"

namespace CurDocAPI {
namespace {

// The placement kind of the plug-in's menu.
constexpr std::int32_t kMenuPlacement = 9;

// Null when the host cannot give the record; every flag query then answers false.
const xtapi::XTDocRecord* CurrentRecord() {
  const xtapi::XTDocRecord* record = nullptr;
  qapi::HostCall<xtapi::xddl::GetDocRecord>(GetCurrentDocId(), &record);
  return record;
}

bool SameSpec(const xtapi::XTFileSpec& a, const xtapi::XTFileSpec& b) {
  // Files match on volume, parent folder and name, the name compared no further than the size of
  // its field.
  return a.volume == b.volume && a.parentId == b.parentId && std::strncmp(a.name, b.name, sizeof a.name) == 0;
}

}  // namespace

std::uint32_t CreatePluginMenu(std::uint16_t menuId) {
  // An id equal to kNoDocument returns 0 without a call to the host.
  if (menuId == xtapi::kNoDocument) return 0;
  const qapi::HostString title = qapi::MakeHostString("Durno 8");
  if (!title) return 0;
  std::uint32_t menu = 0;
  if (qapi::HostCall<xtapi::xmvg::NewMenu>(title.Value(), &menu) != xtapi::kNoError) return 0;
  std::uint16_t placeAfter = menuId;
  // The insert's status goes only to DebugCheck; the menu is returned even when placing it failed.
  DebugCheck(qapi::HostCall<xtapi::xmvg::InsertMenu>(menu, title.Value(), kMenuPlacement, &placeAfter));
  return menu;
}

std::uint16_t GetCurrentDocId() {
  // If the host fails, -1 stays and the cast gives 0xFFFF; HasCurrentDoc casts back to signed, so
  // that value and any id above 0x7FFF read as "no document".
  std::int16_t id = -1;
  DebugCheck(qapi::HostCall<xtapi::xddl::GetCurrentDocId>(&id));
  return static_cast<std::uint16_t>(id);
}

bool HasCurrentDoc() { return static_cast<std::int16_t>(GetCurrentDocId()) >= 0; }

void SetCurrentDoc(std::uint16_t docId) { DebugCheck(qapi::HostCall<xtapi::xddl::SetCurrentDoc>(docId)); }

std::int32_t GetHostDocValue() {
  std::int32_t counter = 0;
  qapi::HostCall<xtapi::xddl::GetDocCounter>(&counter);
  return counter;
}

bool IsDocFlagSet() {
  const xtapi::XTDocRecord* const record = CurrentRecord();
  return record && record->noFile != 0;
}

bool NeedsSave() {
  if (IsDocFlagSet()) return true;
  const xtapi::XTDocRecord* const record = CurrentRecord();
  // Unsaved also when either of the two low bits of the record's state is set.
  return record && (record->state & 0x03) != 0;
}

bool IsThirdDocFlagSet() {
  const xtapi::XTDocRecord* const record = CurrentRecord();
  return record && record->fromMac != 0;
}

bool SaveIfNeeded() {
  if (!NeedsSave()) return true;
  DebugCheck(qapi::HostCall<xtapi::xaqf::DoMenuCommand>(xtapi::xaqf::kSaveCommand));
  // NeedsSave is asked again after the save command, so the answer is false whenever the host left
  // the document unsaved.
  return !NeedsSave();
}

bool ResetState() {
  DebugCheck(qapi::HostCall<xtapi::xddl::SetDocViewState>(0));
  return true;
}

HostSettings SaveHostSettings(HostSettings& settings) {
  qapi::HostCall<xtapi::xaqf::GetHostSetting>(xtapi::xaqf::kSettingAutoSave, &settings.autoSave);
  qapi::HostCall<xtapi::xaqf::GetHostSetting>(xtapi::xaqf::kSettingAutoBackup, &settings.autoBackup);
  // Only settings that were on are switched off, so RestoreHostSettings turns back on only those
  // and leaves settings that were already off as they were.
  if (settings.autoSave) qapi::HostCall<xtapi::xaqf::SetHostSetting>(xtapi::xaqf::kSettingAutoSave, 0);
  if (settings.autoBackup) qapi::HostCall<xtapi::xaqf::SetHostSetting>(xtapi::xaqf::kSettingAutoBackup, 0);
  return settings;
}

void RestoreHostSettings(const HostSettings& settings) {
  if (settings.autoSave) qapi::HostCall<xtapi::xaqf::SetHostSetting>(xtapi::xaqf::kSettingAutoSave, 1);
  if (settings.autoBackup) qapi::HostCall<xtapi::xaqf::SetHostSetting>(xtapi::xaqf::kSettingAutoBackup, 1);
}

std::int16_t GetFileSpec(xtapi::XTFileSpec& spec) {
  // A document without a file answers kFileNotFound before its location is even asked for.
  if (IsDocFlagSet()) return static_cast<std::int16_t>(xtapi::kFileNotFound);
  std::string path;
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  std::uint8_t hasFile = 0;
  if (GetCurrentDocLocation(&path, &volume, &folder, &hasFile) != xtapi::kNoError) {
    return static_cast<std::int16_t>(xtapi::kNoRecord);
  }
  return pathToFsspec(volume, folder, path, &spec, true, false, false, nullptr, false, true, nullptr);
}

bool Open(const xtapi::XTFileSpec& spec, bool secondMode, xtapi::XTStatus* status) {
  const ConversionSpec& conversion = CurrentConversion();
  // The status is preset to kFileNotFound and stays so when the conversion's source path does not
  // exist.
  if (status) *status = xtapi::kFileNotFound;
  if (!pathExists(conversion.source.PathAsGiven())) return false;
  // An import is checked against the conversion's target, any other kind against its source.
  const ConversionFile& entry = conversion.kind == kConvertImport ? conversion.target : conversion.source;
  xtapi::XTFileSpec expected{};
  entry.GetFileSpec(expected);
  // A mismatch is only logged; the open still uses the `spec` that was passed in.
  if (!SameSpec(expected, spec)) {
    ReportLog() << ">>>>>>>>> WARNING: CurDocAPI::Open(): theSpec <-> fsp ARE DIFFERENT!!! <<<<<<<<<" << '\n';
    ReportLog().flush();
  }
  // The counter is read before the open so that a document the host opened while reporting an
  // error still counts as opened.
  const std::int32_t before = GetHostDocValue();
  const xtapi::XTStatus answer = HostDocFileCall(&spec, secondMode ? xtapi::kOpenSecondMode : xtapi::kOpenNormal);
  if (status) *status = answer;
  // The host may open the document and still report a problem: the counter
  // tells that it opened.
  return answer == xtapi::kNoError || GetHostDocValue() == before + 1;
}

}  // namespace CurDocAPI
