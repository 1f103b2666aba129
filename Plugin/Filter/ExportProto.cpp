#include "Filter/ExportProto.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "CnvTools/FileErrorText.h"
#include "CnvTools/PathFunctions.h"
#include "CnvTools/SetAsideFile.h"
#include "Filter/CodePage_DN.h"
#include "Filter/Exporter.h"
#include "Filter/Filter_DN.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/MessageGate.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/QHandle.h"
#include "ReportLog.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/HostRegistration.h"
#include "kvl/filter_exception.h"
#include "platform/replacing_file.h"

namespace {

constexpr int kExportDone = 1;
constexpr int kExportFailed = 2;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The container book on a temporary file beside the target; null, after
// error 1005 with the target's path, when it cannot be made.
Ref<DN_KVL::Export::IBook> OpenTemporaryBook(xtplatform::ReplacingFile& out, const std::string& targetPath) {
  if (!out.IsOpen()) ReportFailureCause(out.Cause() + ": " + targetPath);
  if (out.IsOpen()) {
    try {
      if (Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(out.TemporaryPath().c_str())) return book;
    } catch (const kvl::FilterException& error) {
      ReportFailureCause(StorageErrorText(error.Id()) + ": " + targetPath);
    } catch (...) {
    }
  }
  try {
    ReportError(DurnoException(kErrCreateKvl, targetPath.c_str()));
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

void RemoveEmptyTarget(const std::string& targetPath) {
  bool isFolder = false;
  if (!targetPath.empty() && pathExists(targetPath, &isFolder) && !isFolder && getFileSize(targetPath) == 0) {
    removeFile(targetPath, 0);
  }
}

void FinishExportStage(QuarkDoc& project, bool failed) {
  std::string memory;
  LogHostMemory(memory, 0);
  ReportLog() << "... finished." << '\n' << memory << '\n' << std::string(80, '*') << '\n';
  ReportLog().flush();
  // A stage that succeeded saved the project as its last step and left it
  // as saved: another save would write the same file again.
  if (failed) {
    CloseOpenedDocuments(project);
  } else {
    CloseOwnDocuments();
  }
  LastActionOutcome() = failed ? ActionOutcome::kFailed : ActionOutcome::kDone;
  if (failed) {
    ShowDialog(CustomCode(kExportFailed), 0, nullptr, nullptr);
  } else if (!IsSilentRun()) {
    ShowDialog(CustomCode(kExportDone), 0, nullptr, nullptr);
  }
}

// ---- LayoutWalk -------------------------------------------------------------

LayoutWalk::LayoutWalk(QuarkDoc& project)
    : mProject(project), mStartDoc(CurDocAPI::GetCurrentDocId()), mStartRef(GetDocRef()) {
  const std::int32_t ref = CurrentProjectRef();
  const std::int32_t count = ProjectLayoutCount(ref);
  for (std::int32_t index = 0; index < count; ++index) {
    ProjectLayout layout;
    if (!GetProjectLayout(ref, index, layout)) {
      mComplete = false;
      break;
    }
    mLayouts.push_back(layout);
  }
  if (count == 0) mComplete = false;
}

LayoutWalk::~LayoutWalk() { RestoreStart(); }

bool LayoutWalk::Enter(std::int32_t index, std::int32_t& kind) {
  const ProjectLayout& layout = mLayouts.at(static_cast<std::size_t>(index));
  // Not saved here: the stage saves the project once every layout is
  // written, and puts the old file back when it fails.
  CloseOwnDocuments();
  mProject.SetDocId(layout.docId);
  if (SwitchToLayout(layout.docId) != 0) return false;
  kind = layout.docRef == mStartRef ? 3 : layout.IsWeb() ? 2 : 1;
  return true;
}

void LayoutWalk::RestoreStart() {
  if (mRestored) return;
  mRestored = true;
  mProject.SetDocId(mStartDoc);
  if (mStartDoc != xtapi::kNoDocument) SwitchToLayout(mStartDoc);
}

// ---- the container stage ----------------------------------------------------

void ExportToContainer(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                       const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath,
                       ParagraphIds& ids) {
  std::string targetPath;
  fsspecToPath(targetPath, targetSpec);
  // The container goes to a file beside the target and replaces it only
  // once it is whole: a failed export leaves an existing target as it was.
  xtplatform::ReplacingFile out(targetPath);
  Ref<DN_KVL::Export::IBook> book = OpenTemporaryBook(out, targetPath);
  if (!book) {
    ShowMessageBox(0, "Conversion failed for file: ", sourcePath, "", "");
    CloseCurrentProject(-1, xtapi::kCloseDiscard);
    return;
  }
  bool failed = false;
  // The project as it was before the stage saved it (the analysis and the
  // stage save it as they go): it comes back when the container fails, so
  // that a failed export leaves the source as it found it.
  std::string projectPath;
  fsspecToPath(projectPath, projectSpec);
  SetAsideFile keptProject(projectPath);
  if (!keptProject.Ready()) {
    ReportFailureCause("the project cannot be kept aside while it is saved: " + projectPath);
    out.Abandon();
    FinishExportStage(*project, true);
    return;
  }
  try {
    book->AddAttr(u"source_data_type", CurDocAPI::GetVersionText().c_str());
    Ref<DN_KVL::Export::IDoc> doc = book->CreateDoc(0);
    doc->AddAttr(u"source_platform", project->InitialDocFlag() ? u"mac" : u"win");

    LayoutWalk layouts(*project);
    std::int32_t highest = 0;
    const auto ran = [&](Exporter& exporter, bool last) {
      if (exporter.HighestParagraphId() > highest) highest = exporter.HighestParagraphId();
      if (!last) return true;
      layouts.RestoreStart();
      char maximum[32];
      std::snprintf(maximum, sizeof maximum, "%ld", static_cast<long>(highest));
      book->AddAttr(u"maxuniqID", Wide(maximum).c_str());
      project->SetCloseOnRelease(true);
      if (!project->Save()) {
        ReportLog() << "Export: the project could not be saved" << '\n';
        ReportLog().flush();
        return false;
      }
      Writer writer(projectSpec, exporter.Progress());
      book->StoreQXP(0, &writer);
      return !writer.Failed();
    };
    failed = !ExportEveryLayout(
        layouts, "ExportProto: exporter is invalid for file: ", sourcePath,
        [&] { return Exporter::Create(project, doc, &ids); }, ran);
    doc.Reset();
    // Writes the container and raises what failed in any of its writes.
    book->Close();
  } catch (const kvl::FilterException& error) {
    ReportLog() << "Export: the container could not be written" << '\n';
    ReportFailureCause(StorageErrorText(error.Id()) + ": " + targetPath);
    failed = true;
  } catch (const std::exception& error) {
    ReportLog() << "Export: the container could not be written: " << error.what() << '\n';
    ReportLog().flush();
    failed = true;
  } catch (...) {
    failed = true;
  }
  book.Reset();
  if (!failed && !out.Commit()) {
    ReportLog() << "Export: " << out.Error() << '\n';
    ReportFailureCause(out.Cause() + ": " + targetPath);
    failed = true;
  }
  if (failed) {
    out.Abandon();
    RemoveEmptyTarget(targetPath);
  }
  FinishExportStage(*project, failed);
  if (failed ? !keptProject.RollBack() : !keptProject.Commit()) {
    ReportLog() << "Export: the project as it was is kept as: " << keptProject.AsidePath() << '\n';
    ReportLog().flush();
  }
}
