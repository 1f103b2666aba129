// The export road's stages: the walk over a project's layouts that the
// container, coordinate and TGX exports share, and the container stage of
// the export action, which writes every layout's stories and the saved
// project into a container that replaces its target only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Filter/ParagraphIds.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "QAPI/QuarkDoc.h"
#include "ReportLog.h"
#include "xtapi/filespec.h"

// The project's layouts in order, each made current in its turn, with the
// layout that was current at the start made current again at the end.
class LayoutWalk {
 public:
  // Notes the starting layout and reads the project's layout list.
  explicit LayoutWalk(QuarkDoc& project);
  // Restores the starting layout unless that was done already.
  ~LayoutWalk();
  LayoutWalk(const LayoutWalk&) = delete;
  LayoutWalk& operator=(const LayoutWalk&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(mLayouts.size()); }
  // Closes the documents the plug-in opened (the project is not saved),
  // makes layout `index` current
  // and gives its kind (3 the starting layout, 2 a web layout, 1 a print
  // layout); false when the host refused to switch.
  bool Enter(std::int32_t index, std::int32_t& kind);
  // Makes the starting layout current again.
  void RestoreStart();
  // Every layout of the list could be read from the host.
  bool Complete() const { return mComplete; }

 private:
  QuarkDoc& mProject;
  std::uint16_t mStartDoc;
  std::int32_t mStartRef;
  std::vector<ProjectLayout> mLayouts;
  bool mComplete = true;
  bool mRestored = false;
};

// Runs an exporter over every layout of the walk in order: `make` gives the
// entered layout's exporter, `ran` sees it after its run and may stop the
// walk by answering false. False when a layout could not be entered, had no
// exporter (reported with `invalidText` and the source path) or could not
// be analysed, or `ran` stopped: the output would lack stories.
template <typename Make, typename Ran>
bool ExportEveryLayout(LayoutWalk& layouts, const char* invalidText, const std::string& sourcePath, Make make,
                       Ran ran) {
  if (!layouts.Complete()) return false;
  for (std::int32_t index = 0; index < layouts.Count(); ++index) {
    std::int32_t kind = 0;
    if (!layouts.Enter(index, kind)) return false;
    const auto exporter = make();
    if (!exporter) {
      ShowMessageBox(0, invalidText, sourcePath, "", "");
      return false;
    }
    if (exporter->AnalysisFailed()) {
      ReportLog() << "Export: the analysis of layout " << index << " failed" << '\n';
      ReportLog().flush();
      return false;
    }
    exporter->SetKind(kind);
    exporter->SetIndex(index);
    exporter->Run();
    if (!ran(*exporter, index + 1 == layouts.Count())) return false;
  }
  return true;
}

// The end of every export stage that got as far as writing: the
// "... finished." block of the log, the documents the plug-in opened closed
// (and, after a failure, the project saved unless the run is unattended),
// the action's outcome noted and the "Export done" (not in silent runs) or
// "Export failed" report.
void FinishExportStage(QuarkDoc& project, bool failed);

// A failed stage leaves no empty file where its result was to go (the
// target chooser makes one to name the target): an empty file is never a
// result.
void RemoveEmptyTarget(const std::string& targetPath);

// The container stage of the export action: the project (current), its
// file, the target file and the source path as the log names it. Ends with
// the "Export done" or "Export failed" report; the target is replaced only
// when the whole container, with the saved project, was written.
void ExportToContainer(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                       const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath, ParagraphIds& ids);
