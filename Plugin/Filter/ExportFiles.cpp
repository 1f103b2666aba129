/*
 * Writes a project's layouts into one text file, as paragraph coordinates or as TGX. Both paths
 * run ExportLayoutsToFile with their own exporter type, failure texts and header writer. The
 * target is written through a ReplacingFile, and the project file is set aside before the project
 * is saved. On failure the target is abandoned and the project rolled back; on success both are
 * committed. The coordinates header is an XML declaration and comment in CR LF lines, and the TGX
 * header is UTF-16 LE text opening with a byte order mark.
 */
#include "Filter/ExportFiles.h"

#include <functional>
#include <memory>
#include <ostream>

#include "CnvTools/SetAsideFile.h"
#include "Filter/ExportProto.h"
#include "Filter/ExporterCoord.h"
#include "Filter/ExporterTgx.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "ReportLog.h"
#include "platform/replacing_file.h"

namespace {

// What the report says of each file's export.
struct FileStageTexts {
  const char* openFailure;
  const char* invalidExporter;
};
constexpr FileStageTexts kCoordinateTexts{"Export of coordinates failed for file: ",
                                          "ExportCoord: exporter is invalid for file: "};
constexpr FileStageTexts kTgxTexts{"Export of XTags failed for file: ", "ExportTgx: exporter is invalid for file: "};

// Each line gets a newline and is flushed at once.
void Log(const std::string& line) {
  ReportLog() << line << '\n';
  ReportLog().flush();
}

// Writes the header, then every layout through an exporter of type E; the
// target is replaced only when every layout, the project's save and every
// write of the file succeeded. The project is saved with the ids the
// export gave its paragraphs; when the stage fails it comes back as it was.
template <typename E>
void ExportLayoutsToFile(const FileStageTexts& texts, const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                         const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath,
                         ParagraphIds& ids, const std::function<void(std::ostream&)>& header) {
  std::string targetPath;
  fsspecToPath(targetPath, targetSpec);
  xtplatform::ReplacingFile out(targetPath);
  // An unopenable target closes the project and discards its changes; nothing has been set aside
  // yet.
  if (!out.IsOpen()) {
    Log("Export: " + out.Error());
    ReportFailureCause(out.Cause() + ": " + targetPath);
    ShowMessageBox(0, texts.openFailure, sourcePath, "", "");
    CloseCurrentProject(-1, xtapi::kCloseDiscard);
    return;
  }
  std::string projectPath;
  fsspecToPath(projectPath, projectSpec);
  SetAsideFile keptProject(projectPath);
  // Without a copy set aside the project is not saved: the target is abandoned and the stage ends
  // as failed before any header is written.
  if (!keptProject.Ready()) {
    ReportFailureCause("the project cannot be kept aside while it is saved: " + projectPath);
    out.Abandon();
    FinishExportStage(*project, true);
    return;
  }
  std::ostream& stream = out.Stream();
  header(stream);

  bool failed = false;
  {
    LayoutWalk layouts(*project);
    // Exporters of type E all write to the shared stream and ids; the per-exporter check always
    // passes. The walk is restored and ends with its scope, before the project is saved.
    failed = !ExportEveryLayout(
        layouts, texts.invalidExporter, sourcePath, [&] { return E::Create(project, &stream, &ids); },
        [](E&, bool) { return true; });
    layouts.RestoreStart();
  }
  if (!failed) {
    project->SetCloseOnRelease(true);
    if (!project->Save()) {
      Log("Export: the project could not be saved");
      failed = true;
    }
  }
  // The target is committed only after the project's save succeeded, so a failed save never leaves
  // a new target behind.
  if (!failed && !out.Commit()) {
    Log("Export: " + out.Error());
    ReportFailureCause(out.Cause() + ": " + targetPath);
    failed = true;
  }
  if (failed) {
    out.Abandon();
    RemoveEmptyTarget(targetPath);
  }
  FinishExportStage(*project, failed);
  // On failure the kept copy is rolled back over the project, on success it is committed. If
  // either step fails, the aside path is logged, since the old project remains there.
  if (failed ? !keptProject.RollBack() : !keptProject.Commit()) {
    Log("Export: the project as it was is kept as: " + keptProject.AsidePath());
  }
}

}  // namespace

void ExportToCoordinates(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                         const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath,
                         ParagraphIds& ids) {
  ExportLayoutsToFile<ExporterCoord>(kCoordinateTexts, project, projectSpec, targetSpec, sourcePath, ids,
                                     [&](std::ostream& out) {
    // Lines end in CR LF, as the system's text files do.
    const std::string rule(80, '-');
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        << "<!--\r\n"
        << rule << "\r\n"
        << "Paragraph coordinates:\r\n"
        << sourcePath << "\r\n"
        << rule << "\r\n"
        << "-->\r\n";
    out.flush();
  });
}

void ExportToTgx(const Ref<QuarkDoc>& project, const xtapi::XTFileSpec& projectSpec,
                 const xtapi::XTFileSpec& targetSpec, const std::string& sourcePath, ParagraphIds& ids) {
  ExportLayoutsToFile<ExporterTgx>(kTgxTexts, project, projectSpec, targetSpec, sourcePath, ids,
                                   [&](std::ostream& out) {
    // The first UTF-16 unit is a byte order mark. The source path's bytes are then written one
    // unit each between the quotes.
    WriteUtf16Le(out, u"\uFEFF<Header>\n<QxpSource>\"");
    WriteBytesAsUtf16Le(out, sourcePath);
    WriteUtf16Le(out, u"\"</QxpSource>\n</Header>\n");
  });
}
