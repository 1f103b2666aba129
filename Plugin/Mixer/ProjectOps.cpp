/*
 * Wraps the host calls that reach the current project, its layouts, the current document's
 * reference and view, master-page switching, the temporary folder and the host clock. Each
 * function calls the host through qapi::HostCall and turns a failed status into a sentinel (-1, 0
 * or false) or passes the status back, some reporting through DebugCheck and some through
 * ApiFailureTrace. Layouts are walked by taking ProjectLayoutCount, calling GetProjectLayout for
 * each index from 0, and making one current with SwitchToLayout. GetDocRef and GetDocViewRef both
 * start from the document the host reports as current.
 */
#include "Mixer/ProjectOps.h"

#include "Filter/CodePage_DN.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/HostFileSpec.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "xtapi/documents.h"
#include "xtapi/host_state.h"

std::int32_t CloseCurrentProject(std::int32_t project, std::uint32_t options) {
  // With -1 the host's current project is looked up first; if the host cannot give it, its status
  // is returned and nothing is closed.
  if (project == -1) {
    const xtapi::XTStatus status = qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
    if (DebugCheck(status) != xtapi::kNoError) return status;
  }
  return DebugCheck(qapi::HostCall<xtapi::xpsj::CloseProject>(project, options));
}

std::int32_t GetDocRef() {
  std::int32_t ref = -1;
  const xtapi::XTStatus status = qapi::HostCall<xtapi::xddl::GetDocRef>(CurDocAPI::GetCurrentDocId(), &ref);
  if (status != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Mixer", 477, "xt_getdocref"));
    return -1;
  }
  return ref;
}

std::int32_t GetDocViewRef(std::int32_t* docRef) {
  std::int32_t ref = -1;
  std::int32_t view = -1;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xddl::GetDocRef>(CurDocAPI::GetCurrentDocId(), &ref);
  // The view is asked for only when the reference was obtained; either failure gives the same -1
  // and report, and `docRef` is then left untouched.
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xddl::GetDocViewRef>(ref, &view);
  if (status != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Mixer", 489, "xt_getdocviewref"));
    return -1;
  }
  if (docRef) *docRef = ref;
  return view;
}

std::int32_t ViewGotoMaster(std::int32_t view, std::int32_t page) {
  const xtapi::XTStatus status = qapi::HostCall<xtapi::xddl::ViewGotoMaster>(view, page);
  if (status != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::ReturnError, ApiFailureTitle("Mixer", 3885, "xt_viewgotomaster"));
  }
  return status;
}

bool ProjectLayout::IsWeb() const { return typeCode == xtapi::xpsj::kWebLayoutType; }

std::int32_t CurrentProjectRef() {
  std::int32_t project = xtapi::kNoProject;
  if (qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project) != xtapi::kNoError) return xtapi::kNoProject;
  return project;
}

std::int32_t ProjectLayoutCount(std::int32_t project) {
  std::int32_t count = 0;
  if (DebugCheck(qapi::HostCall<xtapi::xpsj::GetProjectLayoutCount>(project, &count)) != xtapi::kNoError) return 0;
  // A negative count from the host is clamped to 0, so a loop over the indices runs zero times.
  return count < 0 ? 0 : count;
}

bool GetProjectLayout(std::int32_t project, std::int32_t index, ProjectLayout& layout) {
  std::int32_t docId = -1;
  if (DebugCheck(qapi::HostCall<xtapi::xpsj::GetProjectLayout>(project, index, &docId)) != xtapi::kNoError ||
      docId < 0 || docId >= xtapi::kNoDocument) {
    return false;
  }
  layout.docId = static_cast<std::uint16_t>(docId);
  if (DebugCheck(qapi::HostCall<xtapi::xddl::GetDocRef>(layout.docId, &layout.docRef)) != xtapi::kNoError) {
    return false;
  }
  return DebugCheck(qapi::HostCall<xtapi::xpsj::GetLayoutInfo>(docId, &layout.typeCode, &layout.number)) ==
         xtapi::kNoError;
}

std::int32_t SwitchToLayout(std::uint16_t docId) {
  return DebugCheck(qapi::HostCall<xtapi::xddl::SetCurrentDoc>(docId));
}

void GetTempFolder(std::string& folder) { GetHostTempFolder(folder); }

std::string HostTimeStampText(bool compact, bool withDate, bool withTime) {
  // With both parts off the host clock is not read at all.
  if (!withDate && !withTime) return {};
  xtapi::xaqf::XTDateTime now{};
  // The status is not checked; when the entry is unbound the call never runs and every field of
  // `now` stays 0.
  qapi::HostCall<xtapi::xaqf::GetDateTime>(&now);
  // Pads to two digits: 7 gives "07", 12 gives "12". The year is written unpadded.
  const auto two = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  std::string text;
  if (withDate) {
    text += std::to_string(now.year) + (compact ? "" : "-") + two(now.month) + (compact ? "" : "-") + two(now.day);
  }
  // The space appears only in the long form with both parts; the compact form runs them together,
  // as in "20090307080509".
  if (withDate && withTime && !compact) text += " ";
  if (withTime) {
    text += two(now.hour) + (compact ? "" : ":") + two(now.minute) + (compact ? "" : ":") + two(now.second);
  }
  return text;
}
