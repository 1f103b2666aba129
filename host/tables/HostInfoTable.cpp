// Host-wide calls: the version query, menu commands, settings, the working
// mode and the clock (application table), the error report (error table) and
// the alerts with their four parameter texts (alert table).
#include "model/TextEncoding.h"
#include "platform/hooks.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "ui/Dialogs.h"
#include "ui/HostAlerts.h"
#include "ui/UiRecorder.h"
#include "xtapi/host_state.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Answers 1 or 0 for whether the version is known, not an XTStatus. The stored version is written
// out either way.
std::int32_t GetHostVersion(std::uint32_t* version) {
  Host* const host = Host::Current();
  if (!host || !version) return 0;
  *version = host->State().version;
  return host->State().versionKnown ? 1 : 0;
}

// Only the save command is carried out; every other command is journalled and answered with
// kNotAvailable. Save acts on the front document, and any error text it reports is added to the
// journal in parentheses.
XTStatus DoMenuCommand(std::int32_t command) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const auto answer = [&](XTStatus status, const std::string& note = {}) {
    host->GetJournal().Add("menu-command", std::to_string(command) + note + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "menu-command")) return answer(*fault);
  if (command != xtapi::xaqf::kSaveCommand) return answer(xtapi::kNotAvailable);
  model::OpenProject* const open = host->State().documents.Front();
  if (!open) return answer(xtapi::kParamError, " no document");
  std::string error;
  const XTStatus status = host->State().documents.Save(*open, error);
  return answer(status, error.empty() ? "" : " (" + error + ")");
}

// Only setting ids already present in the map can be read; an unknown id gives kParamError.
XTStatus GetHostSetting(std::int32_t setting, std::uint8_t* value) {
  Host* const host = Host::Current();
  if (!host || !value) return xtapi::kParamError;
  const auto found = host->State().settings.find(setting);
  if (found == host->State().settings.end()) return xtapi::kParamError;
  *value = found->second;
  return xtapi::kNoError;
}

// An unknown id gives kParamError, so this call changes existing settings but never adds a new
// one.
XTStatus SetHostSetting(std::int32_t setting, std::uint8_t value) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const auto found = host->State().settings.find(setting);
  if (found == host->State().settings.end()) return xtapi::kParamError;
  found->second = value;
  host->GetJournal().Add("host-setting", std::to_string(setting) + "=" + std::to_string(value));
  return xtapi::kNoError;
}

// GetHostError returns the stored status as its own result. CheckStatus in the item data table
// also writes this field.
XTStatus SetHostError(XTStatus status) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  host->State().lastError = status;
  return xtapi::kNoError;
}

XTStatus GetHostError() {
  Host* const host = Host::Current();
  return host ? host->State().lastError : xtapi::kNotAvailable;
}

// A zero string id leaves its slot empty. A nonzero id that does not resolve stops the call with
// kParamError before anything is stored, so the previous alert texts stay in force. On success all
// four texts are replaced at once.
XTStatus SetAlertParamTexts(std::uint32_t text1, std::uint32_t text2, std::uint32_t text3, std::uint32_t text4) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  std::array<std::u16string, 4> texts;
  const std::array<std::uint32_t, 4> strings = {text1, text2, text3, text4};
  std::string detail;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (strings[i] != 0) {
      const auto text = HostStringText(host->State(), strings[i]);
      if (!text) return xtapi::kParamError;
      texts[i] = *text;
    }
    detail += (i ? " " : "") + JournalText(texts[i]);
  }
  host->State().alertParams = std::move(texts);
  host->GetJournal().Add("alert-params", detail);
  return xtapi::kNoError;
}

XTStatus GetTextMode(std::int32_t* mode) {
  Host* const host = Host::Current();
  if (!host || !mode) return xtapi::kParamError;
  *mode = host->State().textMode;
  return xtapi::kNoError;
}

// Any value is stored as the mode, unless an injected fault stops the call first.
XTStatus SetTextMode(std::int32_t mode) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (const auto fault = InjectedFault(*host, "set-text-mode")) return *fault;
  host->State().textMode = mode;
  host->GetJournal().Add("text-mode", std::to_string(mode));
  return xtapi::kNoError;
}

// Each local time field is narrowed to int16 for the record.
XTStatus GetDateTime(xtapi::xaqf::XTDateTime* now) {
  Host* const host = Host::Current();
  if (!host || !now) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "date-time")) return *fault;
  const xtplatform::LocalTime time = xtplatform::Now();
  *now = {static_cast<std::int16_t>(time.year),   static_cast<std::int16_t>(time.month),
          static_cast<std::int16_t>(time.day),    static_cast<std::int16_t>(time.hour),
          static_cast<std::int16_t>(time.minute), static_cast<std::int16_t>(time.second)};
  return xtapi::kNoError;
}

// Uses the texts from the latest SetAlertParamTexts, and answers with the chosen button id, or 0
// when nothing was shown. An injected fault returns 0 without any UI.
std::int32_t ShowAlert(std::int32_t alertId) {
  Host* const host = Host::Current();
  if (!host) return 0;
  std::string texts;
  for (const std::u16string& text : host->State().alertParams) {
    texts += ' ';
    texts += JournalText(text);
  }
  const std::string detail = std::to_string(alertId) + texts;
  if (InjectedFault(*host, "show-alert")) {
    host->GetJournal().Add("alert", detail + " not shown");
    return 0;
  }
  // The message alert's one button confirms.
  if (alertId == xtapi::xate::kMessageAlert) {
    // The stored texts are converted to UTF-8 for the message UI, which gets an empty first
    // argument.
    std::vector<std::string> texts;
    for (const std::u16string& text : host->State().alertParams) texts.push_back(model::Utf16ToUtf8Lossy(text));
    host->Ui().ShowMessage("", texts);
    return RunHostAlert(*host, detail, {1}, 1);
  }
  // Any other alert is a dialog resource of a plug-in: its buttons answer,
  // and one without buttons is confirmed as the message alert is.
  HostDialog shown;
  shown.resource = alertId;
  // A template that cannot be loaded is journalled as "not shown" and answers 0.
  if (!LoadTemplate(*host, shown)) {
    host->GetJournal().Add("alert", detail + " not shown");
    return 0;
  }
  std::vector<std::int32_t> buttons;
  for (const DialogItem& item : shown.items) {
    if (item.kind == xtapi::kItemButton) buttons.push_back(item.id);
  }
  // Buttons keep their template order, and the first one is passed as the last argument. For
  // example, buttons 3 and 7 give the list {3, 7} with 3.
  if (buttons.empty()) buttons.push_back(1);
  return RunHostAlert(*host, detail, buttons, buttons.front());
}

}  // namespace

// Registers the application, error and alert calls in the table registry.
void InstallHostInfoTables(TableRegistry& tables) {
  DefineEntry<xtapi::xaqf::GetHostVersion>(tables, &GetHostVersion);
  DefineEntry<xtapi::xaqf::DoMenuCommand>(tables, &DoMenuCommand);
  DefineEntry<xtapi::xaqf::GetHostSetting>(tables, &GetHostSetting);
  DefineEntry<xtapi::xaqf::SetHostSetting>(tables, &SetHostSetting);
  DefineEntry<xtapi::xesf::SetHostError>(tables, &SetHostError);
  DefineEntry<xtapi::xesf::GetHostError>(tables, &GetHostError);
  DefineEntry<xtapi::xate::SetAlertParamTexts>(tables, &SetAlertParamTexts);
  DefineEntry<xtapi::xate::ShowAlert>(tables, &ShowAlert);
  DefineEntry<xtapi::xaqf::GetTextMode>(tables, &GetTextMode);
  DefineEntry<xtapi::xaqf::SetTextMode>(tables, &SetTextMode);
  DefineEntry<xtapi::xaqf::GetDateTime>(tables, &GetDateTime);
}

}  // namespace xthost
