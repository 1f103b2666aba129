// The export road's stages: the walk over a project's layouts that the
// container, coordinate and TGX exports share, and the container stage of
// the export action, which writes every layout's stories and the saved
// project into a container that replaces its target only when complete.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Mixer/ProjectOps.h"
#include "QAPI/QuarkDoc.h"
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
  // Closes the documents the plug-in opened, makes layout `index` current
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

// The container stage of the export action: the project (current), its
// file, the target file and the source path as the log names it. Ends with
// the "Export done" or "Export failed" report; the target is replaced only
// when the whole container, with the saved project, was written.
void ExportToContainer(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                       const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath, std::set<std::int32_t>& ids);
