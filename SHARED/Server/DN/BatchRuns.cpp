// The batch export and import that the idle loop fires for an active order
// of the batch settings: the folders and permissions of the run, then the
// folder conversions.
#include <string>

#include "BatchSettings.h"
#include "DN/FolderConversion.h"
#include "DN/FolderUtils.h"
#include "DN/PdfCreation.h"
#include "Mixer/HostFileSpec.h"
#include "XTension/ConversionSpec.h"
#include "XTension/PendingServices.h"
#include "XTension/Swing.h"

namespace {

bool OrderStillRuns() { return BatchSettings::Instance().IsRunning(); }

// "Recursive" as the order says now; false once the order has ended.
bool Recursive() { return OrderStillRuns() && BatchSettings::Instance().IsRecursive(); }

// A result folder that is missing is made, so that the run's targets have
// somewhere to go; the source is left as it is.
void MakeFolder(const std::string& path) {
  if (!path.empty()) MakeFolderTree(path);
}

xtapi::XTFileSpec SpecOf(const std::string& path) {
  xtapi::XTFileSpec spec{};
  if (!path.empty()) pathToFsspec(0, 0, path, &spec, false, false, false, nullptr, false, false, nullptr);
  return spec;
}

// A batch run removes and rewrites existing targets.
void PermitReplacing() {
  OverwriteImportResults() = true;
  OverwriteContainers() = true;
  OverwritePdf() = true;
}

}  // namespace

template <>
void Swing::ActionAdapter<XTIdleRec*, 12>::ActionPerformed(XTIdleRec*) {
  if (!OrderStillRuns()) return;
  std::string source;
  std::string target;
  std::string pdfDir;
  BatchSettings::Instance().GetPaths(source, target, pdfDir);
  const bool containers = !source.empty() && !target.empty();
  const bool pdfs = !pdfDir.empty();
  if (!containers && !pdfs) return;
  if (containers) MakeFolder(target);
  if (pdfs) MakeFolder(pdfDir);
  ExportSourceFolder() = SpecOf(source);
  KvrFolder() = SpecOf(target);
  const xtapi::XTFileSpec pdfFolder = SpecOf(pdfDir);
  PermitReplacing();
  if (containers) ConvertFolderToKVR(KvrFolder(), Recursive());
  if (pdfs) {
    PdfFolderPath() = pdfDir;
    ConvertFolderToPdf(pdfFolder, Recursive());
  }
}

template <>
void Swing::ActionAdapter<XTIdleRec*, 18>::ActionPerformed(XTIdleRec*) {
  if (!OrderStillRuns()) return;
  std::string source;
  std::string target;
  std::string pdfDir;
  BatchSettings::Instance().GetPaths(source, target, pdfDir);
  MakeFolder(target);
  KvrFolder() = SpecOf(source);
  HostDocFolder() = SpecOf(target);
  PermitReplacing();
  ConvertFolderFromKVR(KvrFolder(), Recursive());
}
