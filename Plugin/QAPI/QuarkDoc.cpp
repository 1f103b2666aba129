/*
 * Each handle records the document current at construction and calls Activate before its host
 * calls, so those calls reach its own document. Save writes to the current conversion's target
 * path on an import and to its source path otherwise, falling back to a plain save.
 * OpenedDocuments is one process-wide list that CloseOwnDocuments empties after closing each entry
 * without saving.
 */
#include "QAPI/QuarkDoc.h"

#include <new>

#include "BatchModeMark.h"
#include "BatchSettings.h"
#include "Filter/CodePage_DN.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoInterface.h"

namespace {

// A failed allocation gives a null list instead of an exception, so a handle still forms without
// fonts.
std::unique_ptr<QFontList> BuildFontList() {
  try {
    return std::make_unique<QFontList>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

QuarkDoc::QuarkDoc()
    : docId_(CurDocAPI::GetCurrentDocId()),
      initialDocFlag_(CurDocAPI::IsThirdDocFlagSet()),
      fontList_(BuildFontList()) {}

// Only handles marked to close on release touch the host; the document is made current and its
// font list freed before its window closes.
QuarkDoc::~QuarkDoc() {
  if (closeOnRelease_) {
    Activate();
    fontList_.reset();
    if (const xtapi::XTDocRecord* const record = GetDocInfo()) {
      DebugCheck(qapi::HostCall<xtapi::xddl::CloseWindow>(record->window));
    }
  }
}

Ref<QuarkDoc> QuarkDoc::Open(const xtapi::XTFileSpec& spec, bool secondMode, xtapi::XTStatus* status) {
  const std::uint16_t before = CurDocAPI::GetCurrentDocId();
  // An unchanged current id means no new document came forward, so no handle is made; the new
  // handle's constructor takes the now-current id.
  if (!CurDocAPI::Open(spec, secondMode, status) || CurDocAPI::GetCurrentDocId() == before) return nullptr;
  try {
    return MakeRef<QuarkDoc>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::uint16_t QuarkDoc::Activate() {
  const std::uint16_t current = CurDocAPI::GetCurrentDocId();
  // With no current document nothing is switched, and GetFileSpec treats that answer as kNoRecord.
  if (current == xtapi::kNoDocument) return current;
  if (current != docId_) CurDocAPI::SetCurrentDoc(docId_);
  return current;
}

xtapi::XTStatus QuarkDoc::GetFileSpec(xtapi::XTFileSpec& spec) {
  if (Activate() == xtapi::kNoDocument) return xtapi::kNoRecord;
  return CurDocAPI::GetFileSpec(spec);
}

bool QuarkDoc::GetViewFlag() {
  Activate();
  std::int32_t project = xtapi::kNoProject;
  qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
  // Without a current project the answer is false; otherwise the flag of the project's layout 0
  // decides.
  if (project == xtapi::kNoProject) return false;
  std::int32_t layout = -1;
  qapi::HostCall<xtapi::xpsj::GetProjectLayout>(project, 0, &layout);
  std::uint8_t flag = 0;
  qapi::HostCall<xtapi::xddl::GetLayoutFlag>(layout, &flag);
  return flag != 0;
}

void QuarkDoc::RebuildFontList() { fontList_ = BuildFontList(); }

const xtapi::XTDocRecord* QuarkDoc::GetDocInfo() {
  const xtapi::XTDocRecord* record = nullptr;
  // On a failing status an internal error is reported, and the record is returned as the host left
  // it, null if the host never set it.
  if (qapi::HostCall<xtapi::xddl::GetDocRecord>(docId_, &record) != xtapi::kNoError)
    ReportInternalError("QuarkDoc", 358);
  return record;
}

bool QuarkDoc::Save() {
  Activate();
  const ConversionSpec& conversion = CurrentConversion();
  const std::string path = (conversion.kind == kConvertImport ? conversion.target : conversion.source).PathAsGiven();
  const qapi::HostString text = qapi::MakeHostString(path);
  if (!text) return false;
  qapi::HostFileObject file;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xfjo::NewFileObject>(text.Value(), xtapi::kHostCreator, file.Out());
  // Saving as needs both a success status and a valid file object.
  const bool haveFile = status == xtapi::kNoError && file;
  if (haveFile) {
    status = qapi::HostCall<xtapi::xddl::SaveDocumentAs>(file.Value());
    if (status == xtapi::kDuplicateFile) status = qapi::HostCall<xtapi::xddl::SaveDocumentAs>(file.Value());
  }
  // With no file object, or with a busy file, the document gets a plain save under its own file.
  if (!haveFile || status == xtapi::kFileBusy) status = qapi::HostCall<xtapi::xddl::SaveDocument>();
  return DebugCheck(status) == xtapi::kNoError;
}

void QuarkDoc::SaveInteractive() {
  if (IsBatchModeMarked()) return;
  const BatchSettings& settings = BatchSettings::Instance();
  const int mode = settings.GetMode();
  const bool noOrder = !settings.IsValid() || mode == BatchSettings::kNone || mode == BatchSettings::kDone;
  if (noOrder && !DurnoInterface::Instance().IsServerMode()) Save();
}

std::vector<std::uint16_t>& OpenedDocuments() {
  static std::vector<std::uint16_t> opened;
  return opened;
}

void CloseOwnDocuments() {
  std::vector<std::uint16_t>& opened = OpenedDocuments();
  for (const std::uint16_t docId : opened) {
    DebugCheck(qapi::HostCall<xtapi::xddl::CloseDocument>(docId, xtapi::kCloseDiscard));
  }
  opened.clear();
}

void CloseOpenedDocuments(QuarkDoc& project) {
  CloseOwnDocuments();
  if (IsBatchModeMarked() || BatchSettings::Instance().IsRunning() || DurnoInterface::Instance().IsServerMode()) return;
  project.Save();
}
