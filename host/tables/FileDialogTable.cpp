// File choosers of the file table: the open and save dialogs with the file
// type they offer. What the user picks comes from the UI script; without
// one an open dialog is cancelled (nothing to pick) and a save dialog
// confirms its default name, or a free name beside it when that file exists.
#include <filesystem>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "ui/UiRecorder.h"
#include "xtapi/dialogs.h"
#include "xtapi/files.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The filter a chooser was handed, as the journal shows it.
std::string FilterText(const xtapi::XTFileFilterSelector* selector) {
  if (!selector || !selector->description) return "filter=none";
  const auto* const filter = reinterpret_cast<const xtapi::XTFileTypeFilter*>(selector->description);
  std::u16string description;
  const std::size_t room = std::min<std::size_t>(filter->length, std::size(filter->description));
  for (std::size_t i = 0; i < room && filter->description[i]; ++i) description.push_back(filter->description[i]);
  std::string extension;
  for (std::size_t i = 0; i < std::size(filter->extension) && filter->extension[i]; ++i) {
    extension.push_back(filter->extension[i]);
  }
  return "filter=" + JournalText(description) + " (" + extension + ", flag " + std::to_string(filter->flag) + ")";
}

bool IsFile(const std::string& path) {
  const auto native = model::NativePath(path);
  std::error_code error;
  return native && std::filesystem::is_regular_file(*native, error);
}

bool NameTooLong(const std::string& path) {
  const auto native = model::NativePath(path);
  if (!native) return false;
  std::error_code error;
  (void)std::filesystem::status(*native, error);
  if (error == std::errc::filename_too_long) return true;
  (void)std::filesystem::status(native->parent_path(), error);
  return error == std::errc::filename_too_long;
}

bool IsFolderOf(const std::string& path) {
  const auto native = model::NativePath(path);
  std::error_code error;
  return native && std::filesystem::is_directory(native->parent_path(), error);
}

// What an unattended save chooser confirms for a default name: the name
// itself, or when a file stands there the first free "name-N.ext" beside
// it. Nobody was asked whether to replace that file: only a script's pick
// (--file) names a file to replace.
std::string FreeNameBeside(const std::string& name) {
  const auto absolute = model::AbsoluteWindowsPath(name);
  if (!absolute || !IsFile(*absolute)) return name;
  const std::size_t slash = absolute->rfind('\\');
  const std::size_t dot = absolute->rfind('.');
  const std::size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : absolute->size();
  // Enough for any folder a person keeps; past it the default is refused
  // as the dialog would refuse a name it cannot take.
  constexpr int kMaxTries = 1000;
  for (int n = 1; n <= kMaxTries; ++n) {
    std::string candidate = absolute->substr(0, stem) + "-" + std::to_string(n) + absolute->substr(stem);
    const auto native = model::NativePath(candidate);
    std::error_code error;
    if (native && !std::filesystem::exists(*native, error) && !error) return candidate;
  }
  return {};
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : "; ") + path;
  return text;
}

// Runs a chooser: the script's pick (or `fallback`), checked the way the
// dialog would (`acceptable`), kept in the dialog object.
XTStatus Choose(Host& host, std::uint32_t fileDialog, const char* kind, const std::string& call,
                std::optional<std::vector<std::string>> fallback, bool (*acceptable)(const std::string&),
                XTStatus refusal, const char* refusalText) {
  model::FileDialog* const dialog = host.State().objects.fileDialogs.Find(fileDialog);
  const auto finish = [&](const std::string& outcome, XTStatus status) {
    host.GetJournal().Add(kind, call + " -> " + outcome);
    return status;
  };
  if (!dialog) return finish("no dialog", xtapi::kParamError);
  dialog->chosen.clear();
  if (const auto fault = InjectedFault(host, kind)) return finish("fails " + std::to_string(*fault), *fault);
  std::optional<std::vector<std::string>> picked = host.Ui().TakeFiles();
  if (!picked) picked = std::move(fallback);
  if (!picked || picked->empty()) return finish("cancel", xtapi::kUserCanceled);
  std::vector<std::string> chosen;
  for (const std::string& path : *picked) {
    const auto absolute = model::AbsoluteWindowsPath(path);
    if (!absolute || !acceptable(*absolute)) {
      // A name the file system cannot take is refused for what it is.
      if (NameTooLong(absolute.value_or(path))) return finish(path + " (name too long)", xtapi::kBadName);
      return finish(path + " (" + refusalText + ")", refusal);
    }
    chosen.push_back(*absolute);
  }
  dialog->chosen = chosen;
  return finish(Joined(chosen), xtapi::kNoError);
}

std::string PromptText(Host& host, std::uint32_t prompt) {
  const auto text = prompt ? HostStringText(host.State(), prompt) : std::nullopt;
  return JournalText(text.value_or(u""));
}

XTStatus NewFileDialog(std::uint32_t* fileDialog) {
  Host* const host = Host::Current();
  if (!host || !fileDialog) return xtapi::kParamError;
  *fileDialog = 0;
  if (const auto fault = InjectedFault(*host, "new-file-dialog")) return *fault;
  *fileDialog = host->State().objects.NewFileDialog();
  return xtapi::kNoError;
}

XTStatus DisposeFileDialog(std::uint32_t fileDialog) {
  Host* const host = Host::Current();
  return host && host->State().objects.fileDialogs.Remove(fileDialog) ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus ShowOpenFileDialog(std::uint32_t fileDialog, std::uint32_t prompt, const xtapi::XTFileFilterSelector* filter) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const std::string call = PromptText(*host, prompt) + " " + FilterText(filter);
  return Choose(*host, fileDialog, "open-file-dialog", call, std::nullopt, &IsFile, xtapi::kFileNotFound,
                "no such file");
}

XTStatus ShowSaveFileDialog(std::uint32_t fileDialog, std::uint32_t prompt, std::uint32_t defaultName,
                            std::uint32_t creator, const xtapi::XTFileFilterSelector* filter) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const auto name = defaultName ? HostStringText(host->State(), defaultName) : std::nullopt;
  const std::string call = PromptText(*host, prompt) + " name=" + JournalText(name.value_or(u"")) +
                           " creator=" + TypeCodeText(creator) + " " + FilterText(filter);
  std::optional<std::vector<std::string>> fallback;
  if (name && !name->empty()) fallback = std::vector<std::string>{FreeNameBeside(model::Utf16ToWindows1252(*name))};
  return Choose(*host, fileDialog, "save-file-dialog", call, std::move(fallback), &IsFolderOf, xtapi::kFolderNotFound,
                "no such folder");
}

XTStatus FileDialogItemCount(std::uint32_t fileDialog, std::int32_t* count) {
  Host* const host = Host::Current();
  const model::FileDialog* const dialog = host ? host->State().objects.fileDialogs.Find(fileDialog) : nullptr;
  if (!dialog || !count) return xtapi::kParamError;
  *count = static_cast<std::int32_t>(dialog->chosen.size());
  return xtapi::kNoError;
}

XTStatus FileDialogItemPath(std::uint32_t fileDialog, std::int32_t index, std::uint32_t* pathString) {
  Host* const host = Host::Current();
  const model::FileDialog* const dialog = host ? host->State().objects.fileDialogs.Find(fileDialog) : nullptr;
  if (!dialog || !pathString || index < 0 || static_cast<std::size_t>(index) >= dialog->chosen.size()) {
    return xtapi::kParamError;
  }
  *pathString = host->State().objects.NewString(model::Windows1252ToUtf16(dialog->chosen[index]));
  return xtapi::kNoError;
}

}  // namespace

void InstallFileDialogTable(TableRegistry& tables) {
  namespace f = xtapi::xfjo;
  DefineEntry<f::NewFileDialog>(tables, &NewFileDialog);
  DefineEntry<f::DisposeFileDialog>(tables, &DisposeFileDialog);
  DefineEntry<f::ShowOpenFileDialog>(tables, &ShowOpenFileDialog);
  DefineEntry<f::ShowSaveFileDialog>(tables, &ShowSaveFileDialog);
  DefineEntry<f::FileDialogItemCount>(tables, &FileDialogItemCount);
  DefineEntry<f::FileDialogItemPath>(tables, &FileDialogItemPath);
}

}  // namespace xthost
