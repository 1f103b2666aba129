// Dialog table: modal dialogs run by their plug-in's dialog callback, and the
// folder chooser. Both take their answers from the UI script (clicks, folder
// choices); without one a dialog is confirmed and the chooser confirms the
// folder it was shown first.
#include <cctype>
#include <filesystem>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/filespec.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Dialogs that open dialogs: deeper than this is a plug-in in a loop.
constexpr std::size_t kMaxNestedDialogs = 16;

bool SendDialogMessage(Host& host, std::uint32_t code, std::uint32_t message, std::int32_t itemId = 0,
                       std::int32_t* result = nullptr) {
  xtapi::XTDialogRec record{code, message, itemId, result, 0};
  host.SendCallback(&record);
  return record.handled != 0;
}

XTStatus OpenModalDialog(std::uint32_t callbackCode, std::int32_t* result) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  Journal& journal = host->GetJournal();
  const std::string dialog = "code=" + Hex(callbackCode);
  journal.Add("open-dialog", dialog);
  if (const auto fault = InjectedFault(*host, "open-dialog")) {
    journal.Add("dialog-refused", dialog + " result=" + std::to_string(*fault));
    return *fault;
  }
  auto& running = host->Ui().Dialogs();
  if (running.size() >= kMaxNestedDialogs) {
    journal.Add("dialog-refused", dialog + " nested too deep");
    return xtapi::kParamError;
  }
  std::int32_t resource = 0;
  if (!SendDialogMessage(*host, callbackCode, xtapi::kDialogWhichResource, 0, &resource)) {
    // Without a resource there is nothing to show.
    journal.Add("dialog-refused", dialog + " no resource");
    return xtapi::kNotAvailable;
  }
  running.push_back({callbackCode, false, 0});
  const std::size_t index = running.size() - 1;
  journal.Add("dialog-shown", dialog + " resource=" + std::to_string(resource));
  SendDialogMessage(*host, callbackCode, xtapi::kDialogSetUp);
  SendDialogMessage(*host, callbackCode, xtapi::kDialogShown);
  while (!running[index].ended) {
    const std::optional<std::int32_t> click = host->Ui().TakeClick();
    if (!click) {
      running[index] = {callbackCode, true, 1};
      journal.Add("dialog-end", dialog + " result=1 (default)");
      break;
    }
    journal.Add("dialog-click", dialog + " item=" + std::to_string(*click));
    SendDialogMessage(*host, callbackCode, xtapi::kDialogItemHit, *click);
  }
  // Dialogs opened meanwhile have ended and gone: this one is innermost again.
  const std::int32_t ended = running[index].result;
  running.resize(index);
  SendDialogMessage(*host, callbackCode, xtapi::kDialogEnded);
  journal.Add("dialog-closed", dialog + " result=" + std::to_string(ended));
  if (result) *result = ended;
  return xtapi::kNoError;
}

XTStatus EndModalDialog(std::int32_t result) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  auto& running = host->Ui().Dialogs();
  if (running.empty() || running.back().ended) {
    host->GetJournal().Add("dialog-end", "no dialog result=" + std::to_string(result));
    return xtapi::kParamError;
  }
  running.back().ended = true;
  running.back().result = result;
  host->GetJournal().Add("dialog-end", "code=" + Hex(running.back().code) + " result=" + std::to_string(result));
  return xtapi::kNoError;
}

std::string TextOf(Host& host, std::uint32_t string) {
  const auto text = string ? HostStringText(host.State(), string) : std::nullopt;
  return text ? model::Utf16ToWindows1252(*text) : std::string();
}

XTStatus BrowseFolder(std::uint32_t prompt, std::uint32_t initialFolder, std::uint32_t, std::int16_t* volume,
                      std::int32_t* folderId) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (!volume || !folderId) return xtapi::kParamError;
  const std::string initial = TextOf(*host, initialFolder);
  std::string call = JournalText(model::Windows1252ToUtf16(TextOf(*host, prompt))) +
                     " initial=" + JournalText(model::Windows1252ToUtf16(initial));
  const auto finish = [&](const std::string& outcome, XTStatus status) {
    host->GetJournal().Add("browse-folder", call + " -> " + outcome);
    return status;
  };
  if (const auto fault = InjectedFault(*host, "browse-folder"))
    return finish("fails " + std::to_string(*fault), *fault);

  const std::optional<std::optional<std::string>> scripted = host->Ui().TakeFolder();
  std::optional<std::string> chosen = scripted ? *scripted : std::optional<std::string>(initial);
  if (!chosen || chosen->find_first_not_of(' ') == std::string::npos) return finish("cancel", xtapi::kUserCanceled);

  const std::optional<std::string> folder = model::AbsoluteWindowsPath(*chosen);
  const auto native = folder ? model::NativePath(*folder) : std::nullopt;
  std::error_code error;
  if (!native || !std::filesystem::is_directory(*native, error)) {
    return finish(*chosen + " (no such folder)", xtapi::kFolderNotFound);
  }
  *volume = static_cast<std::int16_t>(-(std::toupper(static_cast<unsigned char>((*folder)[0])) - 'A' + 1));
  *folderId = folder->size() == 3 ? xtapi::kRootFolderId : host->State().specs.FolderId(*folder);
  return finish(*folder, xtapi::kNoError);
}

}  // namespace

void InstallDialogTable(TableRegistry& tables) {
  DefineEntry<xtapi::xcfh::OpenModalDialog>(tables, &OpenModalDialog);
  DefineEntry<xtapi::xcfh::EndModalDialog>(tables, &EndModalDialog);
  DefineEntry<xtapi::xcfh::BrowseFolder>(tables, &BrowseFolder);
}

}  // namespace xthost
