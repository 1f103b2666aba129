/*
 * Describes the module's resources as constant data: a name entry, then one dialog entry per
 * layout, each pairing a resource kind and id with a pointer to its layout and that layout's size.
 * ModuleHandle gives the host a pointer to the constant module record that wraps this directory
 * and its count, and ModuleResourceHandle exposes the only mutable value.
 */
#include "XTension/ModuleResources.h"

#include <iterator>

#include "XTension/DialogResources.h"

namespace {

namespace dr = dialog_resources;

template <const xtapi::XTDialogTemplate& Layout>
constexpr xtapi::XTResource DialogResource(std::int32_t id) {
  return {xtapi::kDialogResource, id, &Layout, sizeof(xtapi::XTDialogTemplate)};
}

// The resource directory.
constexpr char kPluginName[] = "Durno";
// The name entry's size counts the terminator: six bytes for five letters.
constexpr xtapi::XTResource kResources[] = {
    {xtapi::FourCC("NAME"), 0, kPluginName, sizeof kPluginName},
    DialogResource<dr::kProgressDialog>(dr::kProgress),
    DialogResource<dr::kExportDoneDialog>(dr::kExportDone),
    DialogResource<dr::kExportFailedDialog>(dr::kExportFailed),
    DialogResource<dr::kImportDoneDialog>(dr::kImportDone),
    DialogResource<dr::kImportFailedDialog>(dr::kImportFailed),
    DialogResource<dr::kSavePromptDialog>(dr::kSavePrompt),
    DialogResource<dr::kOpeningDialog>(dr::kOpening),
    DialogResource<dr::kSourceFolderDialog>(dr::kSourceFolder),
    DialogResource<dr::kKvrTargetDialog>(dr::kKvrTarget),
    DialogResource<dr::kPdfTargetDialog>(dr::kPdfTarget),
    DialogResource<dr::kKvrPdfTargetDialog>(dr::kKvrPdfTarget),
    DialogResource<dr::kImportFoldersDialog>(dr::kImportFolders),
    DialogResource<dr::kKvrOverwriteDialog>(dr::kKvrOverwrite),
    DialogResource<dr::kPdfOverwriteDialog>(dr::kPdfOverwrite),
    DialogResource<dr::kQxpOverwriteDialog>(dr::kQxpOverwrite),
    DialogResource<dr::kSaveAndExportDialog>(dr::kSaveAndExportAlert),
};

// The count comes from the array, so a new entry needs no other change.
constexpr xtapi::XTModule kModule{xtapi::kModuleMagic, kResources, static_cast<std::uint32_t>(std::size(kResources))};

std::uint32_t resourceHandle = 0;

}  // namespace

xtapi::XTModuleHandle ModuleHandle() { return &kModule; }

std::uint32_t& ModuleResourceHandle() { return resourceHandle; }
