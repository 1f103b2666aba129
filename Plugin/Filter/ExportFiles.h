// The stages of the export actions that write files of their own: the
// paragraph coordinates (".coo") and the XPress Tags of every story (".tgx").
// Both walk the project's layouts like the container export, write to a
// file beside the target and replace the target only with a complete file.
#pragma once

#include <cstdint>
#include <string>

#include "Filter/ParagraphIds.h"
#include "QAPI/QuarkDoc.h"
#include "xtapi/filespec.h"

// The project (current), its file, the target file, the source path as the
// conversion record holds it, and the action's paragraph-id set. Each ends
// with "Export done" or "Export failed".
void ExportToCoordinates(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                         const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath,
                         ParagraphIds& ids);
void ExportToTgx(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                 const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath, ParagraphIds& ids);
