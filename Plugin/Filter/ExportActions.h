// The export commands behind the menu items and the unattended conversions:
// the export of the current project into a container (action 9), into
// paragraph coordinates (13) and into TGX (14), which share one preamble
// (check the project, offer to save it, settle the conversion's files,
// choose or create the target, log), and the export of a chosen project
// (11), which opens it and runs action 9 on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Filter/ParagraphIds.h"
#include "QAPI/QuarkDoc.h"
#include "XTension/HostApi.h"
#include "xtapi/filespec.h"

// What an export action runs once the preamble settled the project and
// the target: the project (current), its file, the target file, the source
// path as the log names it, and the action's paragraph-id set.
using ExportStage = std::function<void(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                                       const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath,
                                       ParagraphIds& ids)>;

// The rows of the three export actions.
struct ExportActionRow {
  std::int32_t kind;      // the conversion kind the record gets
  const char* startLine;  // the report log's first line of the action
  bool (*chooseTarget)(xtapi::XTFileSpec& spec);
  bool& (*overwrite)();      // the unattended overwrite permission of the kind
  bool closeOnTargetCancel;  // a cancelled target dialog closes the project
};
extern const ExportActionRow kContainerExportRow;
extern const ExportActionRow kCoordinatesExportRow;
extern const ExportActionRow kTgxExportRow;

// The shared preamble, then the stage, then the clean-up (the project
// released, the host settings restored).
void RunExportAction(const ExportActionRow& row, XTVoidRec* record, const ExportStage& stage);

// The save prompt's remembered answer ("autoOverwriteSource" 1), kept for
// the rest of the process once given; Forget is for tests of a fresh
// process.
struct RememberedSaveAnswer {
  std::int32_t answer = -1;
  bool remembered = false;
};
RememberedSaveAnswer& SaveAnswer();
