/*
 * Opens the host's file dialogs, each limited to one entry of a shared filter table, and makes the
 * chosen path the current conversion's source or target before giving the caller a host file
 * specification. ChooseOpenFile and ChooseSaveFile both create a dialog, call SetFileDialogFilter,
 * which rewrites the table's extensions and returns a selector pointing into it, and read the
 * single chosen path through OnlyChosenPath. The table is a function-local static, so the
 * selector's pointer stays valid after SetFileDialogFilter returns. ShowAlert wraps the host's
 * folder browser.
 */
#include "XTension/FileChoosers.h"

#include <array>
#include <string>

#include "CnvTools/PathFunctions.h"
#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DurnoInterface.h"
#include "XTension/Menus.h"

namespace {

// A filter entry; its length counts the description's terminator.
template <std::size_t N>
constexpr xtapi::XTFileTypeFilter Filter(const char16_t (&description)[N], const char* extension) {
  // The description must fit together with its terminator; for u"TGX Files", N is 9 characters
  // plus the terminator, which is 10.
  static_assert(N <= sizeof(xtapi::XTFileTypeFilter::description) / sizeof(char16_t));
  xtapi::XTFileTypeFilter filter{};
  for (std::size_t i = 0; i < N; ++i) filter.description[i] = description[i];
  filter.length = static_cast<std::uint32_t>(N);
  // At most three characters are copied, stopping at the first NUL, so "" leaves the extension
  // zeroed and "QXP" fills all three.
  for (std::size_t i = 0; i < 3 && extension[i]; ++i) filter.extension[i] = extension[i];
  return filter;
}

// The table the choosers' selectors point into. The first three entries get
// their extensions (and the container one its flag) from SetFileDialogFilter.
std::array<xtapi::XTFileTypeFilter, 4>& Filters() {
  // The table is built once, on the first call; later calls see whatever extensions and flag
  // SetFileDialogFilter last wrote.
  static std::array<xtapi::XTFileTypeFilter, 4> filters = {
      Filter(u"Morvane Files", ""),
      Filter(u"Coordinate Files", ""),
      Filter(u"TGX Files", ""),
      Filter(u"Quark Files", "QXP"),
  };
  return filters;
}

void SetExtension(xtapi::XTFileTypeFilter& filter, const char* extension) {
  // Three characters are read from `extension` and the rest of the field is zero-filled, so the
  // argument must have at least three readable characters.
  for (std::size_t i = 0; i < std::size(filter.extension); ++i) filter.extension[i] = i < 3 ? extension[i] : '\0';
}

// The default extensions of the save choosers, by their filter entry.
constexpr const char* kSaveExtensions[] = {"kvr", "coo", "tgx", "qxp"};

// The flags are checked in the order tgx, coordinates, container; with both container and tgx set,
// the result is kTgxFilter.
FileDialogFilterEntry EntryOf(bool container, bool coordinates, bool tgx) {
  if (tgx) return kTgxFilter;
  if (coordinates) return kCoordinatesFilter;
  if (container) return kContainerFilter;
  return kHostDocumentFilter;
}

// The path of the one file the dialog reports, when it reports exactly one.
bool OnlyChosenPath(const qapi::HostFileDialog& dialog, std::string& path) {
  std::int32_t count = 0;
  // Zero items, as after a cancel, fail here, and so do several items; the count must be exactly
  // 1.
  if (qapi::HostCall<xtapi::xfjo::FileDialogItemCount>(dialog.Value(), &count) != xtapi::kNoError || count != 1) {
    return false;
  }
  qapi::HostString chosen;
  if (qapi::HostCall<xtapi::xfjo::FileDialogItemPath>(dialog.Value(), 0, chosen.Out()) != xtapi::kNoError) {
    return false;
  }
  std::uint8_t converted = 0;
  // Success also needs the host's conversion flag to be set and a non-empty path.
  return hostStringToStd(chosen.Value(), path, &converted) == xtapi::kNoError && converted && !path.empty();
}

// The source's path as it was given, with the extension of the chooser.
std::string DefaultName(const std::string& source, const char* extension) {
  // An empty source gives an empty default name rather than a bare extension.
  if (source.empty()) return source;
  std::string name = source;
  // This removes as many trailing characters as getExtension reports, then the chooser's extension
  // is appended after a dot.
  name.erase(name.size() - getExtension(source, true).size());
  return name + "." + extension;
}

bool CopyIn(xtapi::XTFileSpec& spec, bool container, bool coordinates, bool tgx) {
  // The dialog works on a copy, so `spec` changes only when a file was chosen and opened.
  xtapi::XTFileSpec chosen = spec;
  if (!ChooseSaveFile(chosen, container, coordinates, tgx)) return false;
  spec = chosen;
  return true;
}

}  // namespace

// at() throws std::out_of_range for an entry outside 0..3.
const xtapi::XTFileTypeFilter& FileDialogFilter(FileDialogFilterEntry entry) { return Filters().at(entry); }

xtapi::XTFileFilterSelector SetFileDialogFilter(bool container, bool coordinates, bool tgx) {
  auto& filters = Filters();
  SetExtension(filters[kContainerFilter], "kvr");
  SetExtension(filters[kCoordinatesFilter], "coo");
  SetExtension(filters[kTgxFilter], "tgx");
  // The container entry's flag is set to 1 on every call, whichever entry the selector picks.
  filters[kContainerFilter].flag = 1;
  // The selector points at the description stored in the static table entry, not at a temporary.
  return {filters[EntryOf(container, coordinates, tgx)].description, 0};
}

bool ChooseOpenFile(xtapi::XTFileSpec& spec, int mode) {
  // Any mode other than 1 is treated as an import.
  const bool exporting = mode == 1;
  const bool multiDoc = DurnoInterface::Instance().IsMultiDocMode();
  const char* const prompt = exporting
                                 ? (multiDoc ? "Choose Quark book to export:" : "Choose Quark document to export:")
                                 : (multiDoc ? "Import Morvane Files" : "Choose Morvane file to import:");
  qapi::HostFileDialog dialog;
  if (qapi::HostCall<xtapi::xfjo::NewFileDialog>(dialog.Out()) != xtapi::kNoError) return false;
  bool confirmed = false;
  // If the prompt string cannot be made, the dialog is never shown and `confirmed` stays false.
  if (const qapi::HostString promptString = qapi::MakeHostString(prompt)) {
    // An import offers the container filter; an export passes all flags false, which gives the
    // host document filter.
    const xtapi::XTFileFilterSelector filter = SetFileDialogFilter(!exporting, false, false);
    confirmed = qapi::HostCall<xtapi::xfjo::ShowOpenFileDialog>(dialog.Value(), promptString.Value(), &filter) ==
                xtapi::kNoError;
  }
  std::string path;
  if (!confirmed || !OnlyChosenPath(dialog, path)) return false;
  ConversionSpec& conversion = CurrentConversion();
  // The path becomes the conversion's source before the specification is derived from it.
  if (SetConversionFile(conversion.source, path) != xtapi::kNoError) return false;
  ConversionFile source;
  // The specification is read from the ConversionFile that conversion.source.Copy fills, not from
  // the chosen path directly.
  conversion.source.Copy(source);
  xtapi::XTFileSpec chosen{};
  if (source.GetFileSpec(chosen) != xtapi::kNoError) return false;
  spec = chosen;
  return true;
}

bool ChooseImportFile(xtapi::XTFileSpec& spec) { return ChooseOpenFile(spec, 0); }
bool ChooseExportDocument(xtapi::XTFileSpec& spec) { return ChooseOpenFile(spec, 1); }

bool ChooseSaveFile(xtapi::XTFileSpec& spec, bool container, bool coordinates, bool tgx) {
  const char* const prompt = tgx           ? "TGX output file name:"
                             : coordinates ? "Coordinates output file name:"
                             : container   ? "Morvane output file name:"
                                           : "Output document name:";
  ConversionSpec& conversion = CurrentConversion();
  const FileDialogFilterEntry entry = EntryOf(container, coordinates, tgx);
  // kSaveExtensions is indexed by the same entry as the filter, so its order must match
  // FileDialogFilterEntry.
  const std::string name = DefaultName(conversion.source.PathAsGiven(), kSaveExtensions[entry]);

  const qapi::HostString promptString = qapi::MakeHostString(prompt);
  const qapi::HostString nameString = qapi::MakeHostString(name);
  qapi::HostFileDialog dialog;
  // Both strings and the new dialog must exist before the save dialog is shown.
  if (!promptString || !nameString || qapi::HostCall<xtapi::xfjo::NewFileDialog>(dialog.Out()) != xtapi::kNoError) {
    return false;
  }
  const xtapi::XTFileFilterSelector filter = SetFileDialogFilter(container, coordinates, tgx);
  std::string path;
  if (qapi::HostCall<xtapi::xfjo::ShowSaveFileDialog>(dialog.Value(), promptString.Value(), nameString.Value(),
                                                      xtapi::kHostCreator, &filter) != xtapi::kNoError ||
      !OnlyChosenPath(dialog, path)) {
    return false;
  }
  if (SetConversionFile(conversion.target, path) != xtapi::kNoError) return false;
  // An existing file stays as it is: the output written next replaces it
  // only when complete (xtplatform::ReplacingFile), so a failed output
  // leaves it whole. An output document is only named: the import writes
  // it, and puts back what stood there when it fails, so an empty file made
  // here would be taken for one that stood there.
  xtapi::XTFileSpec chosen{};
  // With no flag set the output is a host document, which only needs a named specification; the
  // other outputs are opened.
  if (!container && !coordinates && !tgx) {
    if (!IsNamedFileSpec(conversion.target.GetFileSpec(chosen))) return false;
  } else if (OpenHostFileSpec(conversion.target, chosen, false, xtapi::kHostCreator, kNoFileTypeCode) !=
             xtapi::kNoError) {
    return false;
  }
  spec = chosen;
  return true;
}

// These wrappers differ only in the flags they pass, which select the prompt, filter and default
// extension.
bool ChooseKvrOutputFile(xtapi::XTFileSpec& spec) { return CopyIn(spec, true, false, false); }
bool ChooseCoordsOutputFile(xtapi::XTFileSpec& spec) { return CopyIn(spec, false, true, false); }
bool ChooseTgxOutputFile(xtapi::XTFileSpec& spec) { return CopyIn(spec, false, false, true); }
bool ChooseOutputDocument(xtapi::XTFileSpec& spec) { return CopyIn(spec, false, false, false); }

xtapi::XTStatus ShowAlert(const char* title, std::string& path) {
  BrowsedFolder chosen;
  // A null title falls back to "Select folder".
  const xtapi::XTStatus status = BrowseHostFolder(title ? title : "Select folder", path, nullptr, chosen);
  if (status != xtapi::kNoError) return status;
  xtapi::XTFileSpec folder{};
  std::string chosenPath;
  const xtapi::XTStatus named = BrowsedFolderPath(chosen, folder, chosenPath);
  if (named != xtapi::kNoError) return named;
  // An empty chosen path is reported as kBadName, and `path` is left unchanged.
  if (chosenPath.empty()) return xtapi::kBadName;
  path = chosenPath;
  return xtapi::kNoError;
}
