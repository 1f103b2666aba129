// Document and project tables: the open projects and their layouts, the
// current document, opening, saving and closing.
#include <algorithm>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "ui/HostAlerts.h"
#include "ui/UiRecorder.h"
#include "xtapi/documents.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Shorthand for the workspace in the host's state; every entry in this table reads and changes
// open projects only through it.
model::Workspace& Documents(Host& host) { return host.State().documents; }

XTStatus GetDocRecord(std::uint16_t docId, const xtapi::XTDocRecord** record) {
  // Each entry looks up the running host itself. With none, this getter and the other getters
  // answer kParamError, while action entries such as SetCurrentDoc answer kNotAvailable.
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  *record = Documents(*host).Record(docId);
  // *record takes whatever Record gives for docId, so an unknown id leaves it null and turns into
  // kParamError.
  return *record ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus SetCurrentDoc(std::uint16_t docId) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const bool made = Documents(*host).MakeCurrent(docId);
  // The journal line is written whether or not the id was known. An unknown id is marked "
  // unknown" there and comes back as kParamError, and the current document stays as it was.
  if (JournalOn(*host)) host->GetJournal().Add("set-current-doc", std::to_string(docId) + (made ? "" : " unknown"));
  return made ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus GetDocCounter(std::int32_t* counter) {
  Host* const host = Host::Current();
  if (!host || !counter) return xtapi::kParamError;
  *counter = Documents(*host).DocumentCounter();
  return xtapi::kNoError;
}

// Opening runs in a fixed order. The file object must have a path. Then an injected fault ends the
// call, then a queued host notice is shown, and only then does the workspace open the file. A
// missing file object is journalled without its path, since there is none to show.
XTStatus OpenDocument(std::uint32_t fileObject, std::uint32_t openFlags) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const model::FileObject* const file = host->State().objects.files.Find(fileObject);
  if (!file || file->path.empty()) {
    if (JournalOn(*host))
      host->GetJournal().Add("open-document", "no file result=" + std::to_string(xtapi::kParamError));
    return xtapi::kParamError;
  }
  const std::string call = file->path + " flags=" + std::to_string(openFlags);
  if (const auto fault = InjectedFault(*host, "open-document")) {
    // An injected fault stops the open before Open is called, but the workspace still records it
    // through CountFailedOpen.
    Documents(*host).CountFailedOpen();
    if (JournalOn(*host)) host->GetJournal().Add("open-document", call + " result=" + std::to_string(*fault));
    return *fault;
  }
  // The host's notices about the project come while it opens; they stop
  // nothing.
  if (const auto notice = host->Ui().TakeOpenAlert()) {
    // The notice is kept as Windows-1252 text and is widened to UTF-16 before it becomes journal
    // text for the alert.
    RunHostAlert(*host, "open " + JournalText(model::Windows1252ToUtf16(*notice)), {1, 2}, 1);
  }
  // The workspace's status is the base result, and its error text, when there is any, is shown in
  // parentheses in the journal.
  model::Workspace::OpenResult opened = Documents(*host).Open(file->path);
  XTStatus status = opened.status;
  // A queued open warning replaces kNoError only after a successful open, and each success pops
  // one warning. Example: with warnings {w1, w2} queued, the next three successful opens return
  // w1, w2, then kNoError. A failed open leaves the queue alone.
  if (status == xtapi::kNoError) {
    auto& warnings = host->GetFaults().openWarnings;
    if (!warnings.empty()) {
      status = warnings.front();
      warnings.pop_front();
    }
  }
  if (JournalOn(*host))
    host->GetJournal().Add("open-document", call + " result=" + std::to_string(status) +
                                                (opened.error.empty() ? "" : " (" + opened.error + ")"));
  return status;
}

// Shared by SaveDocument (path null, save in place) and SaveDocumentAs. An injected fault is
// checked before any check for an open document, so it is reported even when no project is open.
XTStatus SaveCurrent(const char* operation, const std::string* path) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::OpenProject* const open = Documents(*host).Front();
  // The journal label is the explicit path, else the front project's own path, else empty text.
  // Example: SaveDocument with "C:\a.qxp" in front journals "C:\a.qxp result=0".
  const std::string call = path ? *path : open ? open->path : std::string();
  if (const auto fault = InjectedFault(*host, operation)) {
    if (JournalOn(*host)) host->GetJournal().Add(operation, call + " result=" + std::to_string(*fault));
    return *fault;
  }
  if (!open) {
    if (JournalOn(*host)) host->GetJournal().Add(operation, "no document result=" + std::to_string(xtapi::kParamError));
    return xtapi::kParamError;
  }
  std::string error;
  // With a path, SaveAs writes the front project there; without one, Save writes it to its own
  // path. Either one may fill error for the journal.
  const XTStatus status = path ? Documents(*host).SaveAs(*open, *path, error) : Documents(*host).Save(*open, error);
  if (JournalOn(*host))
    host->GetJournal().Add(operation,
                           call + " result=" + std::to_string(status) + (error.empty() ? "" : " (" + error + ")"));
  return status;
}

XTStatus SaveDocumentAs(std::uint32_t fileObject) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const model::FileObject* const file = host->State().objects.files.Find(fileObject);
  // A missing or pathless file object is refused here without a journal line, unlike the failures
  // inside SaveCurrent.
  if (!file || file->path.empty()) return xtapi::kParamError;
  // The path is copied out of the file object, so SaveCurrent gets its own string rather than a
  // reference into the object table.
  const std::string path = file->path;
  return SaveCurrent("save-document-as", &path);
}

XTStatus SaveDocument() { return SaveCurrent("save-document", nullptr); }

// Closes without saving. The journal line is written before Close, while open's path and changed
// flag are still read from it, and it notes any changes that were dropped.
void CloseProject(Host& host, model::OpenProject& open, const char* operation) {
  if (JournalOn(host))
    host.GetJournal().Add(operation, (open.path.empty() ? std::string("untitled") : open.path) +
                                         (open.changed ? " unsaved changes dropped" : ""));
  Documents(host).Close(open.ref);
}

// The project that owns the window is closed along with all of its layouts. Unsaved changes are
// dropped, and an unknown window gives kParamError.
XTStatus CloseWindow(std::uint32_t window) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::OpenProject* const open = Documents(*host).FindByWindow(window);
  if (!open) return xtapi::kParamError;
  CloseProject(*host, *open, "close-window");
  return xtapi::kNoError;
}

// Same close-without-save as CloseWindow, but the project is found through one of its layout doc
// ids.
XTStatus CloseDocument(std::uint16_t docId, std::uint32_t) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::OpenProject* const open = Documents(*host).FindByDoc(docId);
  if (!open) return xtapi::kParamError;
  CloseProject(*host, *open, "close-document");
  return xtapi::kNoError;
}

XTStatus GetLayoutFlag(std::int32_t layout, std::uint8_t* flag) {
  Host* const host = Host::Current();
  // A layout number is a doc id. It is checked to lie in 0 to kNoDocument-1 before it is narrowed
  // to uint16.
  if (!host || !flag || layout < 0 || layout >= xtapi::kNoDocument) return xtapi::kParamError;
  const model::OpenProject* const open = Documents(*host).FindByDoc(static_cast<std::uint16_t>(layout));
  if (!open) return xtapi::kParamError;
  *flag = open->changed ? 1 : 0;
  return xtapi::kNoError;
}

XTStatus GetCurrentDocId(std::int16_t* docId) {
  Host* const host = Host::Current();
  if (!host || !docId) return xtapi::kParamError;
  // An injected fault is returned only after the out-pointer has been checked, and *docId is left
  // untouched.
  if (const auto fault = InjectedFault(*host, "current-doc-id")) return *fault;
  *docId = static_cast<std::int16_t>(Documents(*host).CurrentDocId());
  return xtapi::kNoError;
}

XTStatus SetDocViewState(std::int32_t state) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  // The value is stored as given, with no range check.
  host->State().docViewState = state;
  if (JournalOn(*host)) host->GetJournal().Add("doc-view-state", std::to_string(state));
  return xtapi::kNoError;
}

XTStatus GetCurrentProject(std::int32_t* project) {
  Host* const host = Host::Current();
  if (!host || !project) return xtapi::kParamError;
  const model::OpenProject* const front = Documents(*host).Front();
  *project = front ? front->ref : xtapi::kNoProject;
  return xtapi::kNoError;
}

XTStatus GetProjectLayout(std::int32_t project, std::int32_t index, std::int32_t* layout) {
  Host* const host = Host::Current();
  if (!host || !layout) return xtapi::kParamError;
  const model::OpenProject* const open = Documents(*host).FindByRef(project);
  // Layouts are the project's doc ids in order. Example: with docIds {3, 7}, index 1 gives 7, and
  // index 2 or -1 gives kParamError.
  if (!open || index < 0 || static_cast<std::size_t>(index) >= open->docIds.size()) return xtapi::kParamError;
  *layout = open->docIds[static_cast<std::size_t>(index)];
  return xtapi::kNoError;
}

XTStatus GetProjectLayoutCount(std::int32_t project, std::int32_t* count) {
  Host* const host = Host::Current();
  if (!host || !count) return xtapi::kParamError;
  const model::OpenProject* const open = Documents(*host).FindByRef(project);
  if (!open) return xtapi::kParamError;
  *count = static_cast<std::int32_t>(open->docIds.size());
  return xtapi::kNoError;
}

// docIds and project.layouts are read as parallel lists. The doc id's position in one list picks
// the entry in the other. Example: docIds {3, 7} and layout 7 give index 1, so layouts[1] is used.
// at() throws std::out_of_range if layouts is shorter.
XTStatus GetLayoutInfo(std::int32_t layout, std::uint32_t* typeCode, std::int32_t* number) {
  Host* const host = Host::Current();
  if (!host || !typeCode || !number || layout < 0 || layout >= xtapi::kNoDocument) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "layout-info")) return *fault;
  const auto docId = static_cast<std::uint16_t>(layout);
  const model::OpenProject* const open = Documents(*host).FindByDoc(docId);
  if (!open) return xtapi::kParamError;
  const auto index =
      static_cast<std::size_t>(std::find(open->docIds.begin(), open->docIds.end(), docId) - open->docIds.begin());
  const model::Layout& found = open->project.layouts.at(index);
  *typeCode = static_cast<std::uint32_t>(found.kind);
  *number = found.number;
  if (JournalOn(*host))
    host->GetJournal().Add("layout-info",
                           std::to_string(layout) + " -> " + TypeCodeText(*typeCode) + " " + std::to_string(*number));
  return xtapi::kNoError;
}

XTStatus GetDocRef(std::uint16_t docId, std::int32_t* docRef) {
  Host* const host = Host::Current();
  if (!host || !docRef) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "doc-ref")) return *fault;
  // The doc id only has to belong to an open project; the ref itself is computed from the id by
  // DocRefOf.
  if (!Documents(*host).FindByDoc(docId)) return xtapi::kParamError;
  *docRef = DocRefOf(docId);
  return xtapi::kNoError;
}

XTStatus GetDocViewRef(std::int32_t docRef, std::int32_t* view) {
  Host* const host = Host::Current();
  if (!host || !view) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "doc-view-ref")) return *fault;
  const auto docId = DocIdOfRef(docRef);
  // An empty result from DocIdOfRef, or an id whose project has closed, both give kParamError.
  if (!docId || !Documents(*host).FindByDoc(*docId)) return xtapi::kParamError;
  *view = ViewRefOf(*docId);
  return xtapi::kNoError;
}

XTStatus GetViewMasterPage(std::int32_t view, std::int32_t* page) {
  Host* const host = Host::Current();
  if (!host || !page) return xtapi::kParamError;
  const auto docId = DocIdOfViewRef(view);
  // The view ref is mapped back to a doc id, and views is indexed in parallel with docIds, as
  // layouts is in GetLayoutInfo.
  model::OpenProject* const open = docId ? Documents(*host).FindByDoc(*docId) : nullptr;
  if (!open) return xtapi::kParamError;
  const auto layout =
      static_cast<std::size_t>(std::find(open->docIds.begin(), open->docIds.end(), *docId) - open->docIds.begin());
  *page = open->views.at(layout).masterPage;
  if (JournalOn(*host))
    host->GetJournal().Add("view-master-page", std::to_string(view) + " -> " + std::to_string(*page));
  return xtapi::kNoError;
}

XTStatus ViewGotoMaster(std::int32_t view, std::int32_t page) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const std::string call = std::to_string(view) + " page=" + std::to_string(page);
  // answer journals every outcome of this entry, adding what the view now shows when that is
  // given, and then hands back the status.
  const auto answer = [&](XTStatus status, const std::string& shows = {}) {
    if (JournalOn(*host))
      host->GetJournal().Add("view-goto-master",
                             call + (shows.empty() ? "" : " " + shows) + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "view-goto-master")) return answer(*fault);
  const auto docId = DocIdOfViewRef(view);
  model::OpenProject* const open = docId ? Documents(*host).FindByDoc(*docId) : nullptr;
  if (!open) return answer(xtapi::kParamError);
  const auto layout =
      static_cast<std::size_t>(std::find(open->docIds.begin(), open->docIds.end(), *docId) - open->docIds.begin());
  model::View& shown = open->views.at(layout);
  // Page 0 always returns the view to its pages, whatever masters the layout has.
  if (page == 0) {
    shown.masterPage = 0;
    return answer(xtapi::kNoError, "pages");
  }
  // Master page m is master spread m + 2 (spreads 1 and 2 are not real); a
  // number that names no master page leaves the view as it is.
  const auto masters = static_cast<std::int32_t>(open->project.layouts.at(layout).masterSpreads.size());
  // Example: a layout with 4 master spreads accepts pages 1 to 4; page 5 or -1 gives kParamError
  // and masterPage keeps its old value.
  if (page < 1 || page > masters) return answer(xtapi::kParamError);
  shown.masterPage = page;
  return answer(xtapi::kNoError, "master " + std::to_string(shown.masterPage));
}

// Order: an injected fault, then an unknown project, then saving. Both of the first two are
// journalled here, before anything is saved or closed.
XTStatus CloseProjectByRef(std::int32_t project, std::uint32_t options) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::OpenProject* const open = Documents(*host).FindByRef(project);
  const std::string call = std::to_string(project) + " options=" + std::to_string(options);
  if (const auto fault = InjectedFault(*host, "close-project")) {
    if (JournalOn(*host)) host->GetJournal().Add("close-project", call + " result=" + std::to_string(*fault));
    return *fault;
  }
  if (!open) {
    if (JournalOn(*host))
      host->GetJournal().Add("close-project", call + " result=" + std::to_string(xtapi::kParamError));
    return xtapi::kParamError;
  }
  // Without kCloseDiscard a changed project is saved first. A failed save returns its status and
  // leaves the project open. With kCloseDiscard, CloseProject journals the changes as dropped.
  if (!(options & xtapi::kCloseDiscard) && open->changed) {
    std::string error;
    const XTStatus saved = Documents(*host).Save(*open, error);
    if (saved != xtapi::kNoError) {
      if (JournalOn(*host))
        host->GetJournal().Add("close-project", call + " result=" + std::to_string(saved) + " (" + error + ")");
      return saved;
    }
  }
  CloseProject(*host, *open, "close-project");
  return xtapi::kNoError;
}

}  // namespace

// Registers each entry under its xddl or xpsj slot. CloseProjectByRef is the function registered
// as xpsj::CloseProject; the CloseProject helper above is not an entry.
void InstallDocumentTables(TableRegistry& tables) {
  namespace d = xtapi::xddl;
  DefineEntry<d::GetDocRecord>(tables, &GetDocRecord);
  DefineEntry<d::SetCurrentDoc>(tables, &SetCurrentDoc);
  DefineEntry<d::GetDocCounter>(tables, &GetDocCounter);
  DefineEntry<d::OpenDocument>(tables, &OpenDocument);
  DefineEntry<d::SaveDocumentAs>(tables, &SaveDocumentAs);
  DefineEntry<d::SaveDocument>(tables, &SaveDocument);
  DefineEntry<d::CloseWindow>(tables, &CloseWindow);
  DefineEntry<d::GetLayoutFlag>(tables, &GetLayoutFlag);
  DefineEntry<d::GetCurrentDocId>(tables, &GetCurrentDocId);
  DefineEntry<d::SetDocViewState>(tables, &SetDocViewState);
  DefineEntry<d::CloseDocument>(tables, &CloseDocument);
  DefineEntry<d::GetDocRef>(tables, &GetDocRef);
  DefineEntry<d::GetDocViewRef>(tables, &GetDocViewRef);
  DefineEntry<d::ViewGotoMaster>(tables, &ViewGotoMaster);
  DefineEntry<d::GetViewMasterPage>(tables, &GetViewMasterPage);
  DefineEntry<xtapi::xpsj::GetCurrentProject>(tables, &GetCurrentProject);
  DefineEntry<xtapi::xpsj::GetProjectLayout>(tables, &GetProjectLayout);
  DefineEntry<xtapi::xpsj::CloseProject>(tables, &CloseProjectByRef);
  DefineEntry<xtapi::xpsj::GetProjectLayoutCount>(tables, &GetProjectLayoutCount);
  DefineEntry<xtapi::xpsj::GetLayoutInfo>(tables, &GetLayoutInfo);
}

}  // namespace xthost
