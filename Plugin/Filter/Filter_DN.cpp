/*
 * Reads, writes, removes and searches the plug-in's data tags on host boxes, and opens exchange
 * container books. Each tag operation first puts the host in text mode 1 and works through the
 * item data owner of the box, and each write then notifies the current document. Values are stored
 * most significant byte first, two or four bytes long. The Mapper builds on these to link a box to
 * a story number, unlink it, find a box by number on document or master pages, and answer
 * hidden-content questions from its register. Book openers report their failures instead of
 * throwing.
 */
#include "Filter/Filter_DN.h"

#include "CnvTools/FileErrorText.h"
#include "CnvTools/PathFunctions.h"
#include "ReportLog.h"
#include "kvl/filter_exception.h"
#include "kvl/ole_object.h"

#include <cstring>
#include <string>

#include "Filter/CodePage_DN.h"
#include "Filter/DurnoBox.h"
#include "Filter/Mapper.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/ProjectOps.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/ProgressWindow.h"
#include "xtapi/boxes.h"
#include "xtapi/host_state.h"
#include "xtapi/itemdata.h"
#include "xtapi/pages.h"

namespace {

// Places of the internal checks and failure traces of this file.
constexpr int kModeNotSetLine = 212;
constexpr int kFoundNotTextBoxLine = 301;
constexpr int kFoundNotFirstLine = 302;
constexpr int kLinkNotFoundLine = 351;
constexpr int kUnlinkLeftNumberLine = 372;
constexpr int kFindBoxLine = 420;
constexpr int kFindSlugLine = 466;
constexpr int kBookPathLine = 530;

// Item data hang on the box's owner; the lookup's result goes through DebugCheck, and owner stays
// 0 when nothing is written to it.
std::uint32_t OwnerOf(std::int32_t box) {
  std::uint32_t owner = 0;
  DebugCheck(qapi::HostCall<xtapi::xiof::GetItemDataOwner>(box, &owner));
  return owner;
}

void NotifyCurrentDocument() {
  std::int32_t docRef = 0;
  qapi::HostCall<xtapi::xiof::GetDocRefFor>(CurDocAPI::GetCurrentDocId(), xtapi::xiof::kNotifyPurpose, &docRef);
  qapi::HostCall<xtapi::xiof::NotifyDocument>(docRef);
}

// The value's bytes, most significant first, in a new handle.
void StoreBigEndian(HandleBuffer& handle, std::uint32_t value, int bytes) {
  // Example: 0xACAC in 2 bytes is AC AC; 5 in 4 bytes is 00 00 00 05.
  handle.Allocate(bytes);
  auto* const data = static_cast<unsigned char*>(handle.Data());
  for (int i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

void SetTag(std::int32_t box, std::uint32_t tag, std::uint32_t value, int bytes) {
  // The mode is set before the write and checked again, and an internal error is reported if the
  // host did not take it.
  EnsureTextMode1();
  if (HostTextMode() != 1) ReportInternalError("Filter_DN", kModeNotSetLine);
  HandleBuffer handle;
  StoreBigEndian(handle, value, bytes);
  // The status of SetItemData is handed to CheckStatus, and the document is then notified of the
  // change.
  qapi::HostCall<xtapi::xiof::CheckStatus>(
      qapi::HostCall<xtapi::xiof::SetItemData>(OwnerOf(box), tag, handle.Handle()));
  NotifyCurrentDocument();
}

std::int32_t FindByTag(std::uint32_t tag, std::uint32_t value, int bytes) {
  EnsureTextMode1();
  HandleBuffer handle;
  StoreBigEndian(handle, value, bytes);
  std::int32_t box = 0;
  qapi::HostCall<xtapi::xiof::FindItemByData>(GetDocRef(), 0, tag, handle.Handle(), &box);
  // A found box is checked to be a text box that is first in its chain; a failed check reports an
  // internal error, but the box is still returned.
  if (box != 0) {
    // Only the first box of a text chain carries tags.
    if (!qapi::HostCall<xtapi::xbyl::IsTextBox>(box)) ReportInternalError("Filter_DN", kFoundNotTextBoxLine);
    if (qapi::HostCall<xtapi::xbyl::PreviousInChain>(box) != 0) ReportInternalError("Filter_DN", kFoundNotFirstLine);
  }
  return box;
}

}  // namespace

std::int32_t HostTextMode() {
  std::int32_t mode = 0;
  qapi::HostCall<xtapi::xaqf::GetTextMode>(&mode);
  return mode;
}

void EnsureTextMode1() {
  if (HostTextMode() != 1) qapi::HostCall<xtapi::xaqf::SetTextMode>(1);
}

// ---- tags -------------------------------------------------------------------

bool GetBoxTag(std::int32_t box, std::uint32_t tag, std::int32_t* value) {
  EnsureTextMode1();
  HandleBuffer handle;
  std::uint32_t data = 0;
  DebugCheck(qapi::HostCall<xtapi::xiof::GetItemData>(OwnerOf(box), tag, &data));
  handle.Adopt(data);
  // The mode is checked again after the read as well.
  if (HostTextMode() != 1) ReportInternalError("Filter_DN", kModeNotSetLine);
  // Fewer than four bytes are no tag: nothing is read past their end.
  if (handle.Handle() == 0 || handle.HandleInfo() < 4) return false;
  // Example: the bytes FF FF FF FE read as -2.
  if (value) {
    const auto* const bytes = static_cast<const unsigned char*>(handle.Data());
    *value = static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                       (std::uint32_t{bytes[2]} << 8) | bytes[3]);
  }
  return true;
}

bool GetStoryIndex(std::int32_t box, std::int32_t& number) { return GetBoxTag(box, StoryIndexTag, &number); }

void SetBoxTag(std::int32_t box, std::uint32_t tag, std::uint16_t value) { SetTag(box, tag, value, 2); }

void SetBoxTagLong(std::int32_t box, std::uint32_t tag, std::int32_t value) {
  SetTag(box, tag, static_cast<std::uint32_t>(value), 4);
}

void RemoveBoxTag(std::int32_t box, std::uint32_t tag) {
  EnsureTextMode1();
  const std::uint32_t owner = OwnerOf(box);
  HandleBuffer current;
  std::uint32_t data = 0;
  qapi::HostCall<xtapi::xiof::GetItemData>(owner, tag, &data);
  current.Adopt(data);
  // Writing no data under the tag removes it; the old data are first taken into current.
  qapi::HostCall<xtapi::xiof::CheckStatus>(qapi::HostCall<xtapi::xiof::SetItemData>(owner, tag, 0));
  NotifyCurrentDocument();
}

std::int32_t FindBoxByShortTag(std::uint32_t tag, std::uint16_t value) { return FindByTag(tag, value, 2); }

std::int32_t FindBoxByTag(std::uint32_t tag, std::int32_t value) {
  return FindByTag(tag, static_cast<std::uint32_t>(value), 4);
}

// ---- Mapper -------------------------------------------------------------------

void Mapper::CloseProgress::operator()(ProgressWindow* progress) const {
  // A null pointer is skipped; otherwise the window is closed before it is deleted.
  if (!progress) return;
  progress->Close();
  delete progress;
}

Mapper::Mapper() : mHidden(std::make_unique<HiddenRegister>()) {}

// The members go in reverse order: the working box first, then the register,
// the lists and maps, and the progress display last.
Mapper::~Mapper() = default;

void Mapper::LinkBox(std::int32_t box, std::int32_t number) {
  // The marker goes on before the number, and the box must then be the one FindBox returns for
  // that number, or an internal error is reported.
  SetBoxTag(box, LinkedMarkerTag, kLinkedMarkerValue);
  SetBoxTagLong(box, StoryIndexTag, number);
  if (FindBox(number) != box) ReportInternalError("Filter_DN", kLinkNotFoundLine);
}

void Mapper::UnlinkBox(std::int32_t box) {
  // Once both tags are gone, a story number still readable from the box is an internal error.
  RemoveBoxTag(box, StoryIndexTag);
  RemoveBoxTag(box, LinkedMarkerTag);
  std::int32_t number = 0;
  if (GetStoryIndex(box, number)) ReportInternalError("Filter_DN", kUnlinkLeftNumberLine);
}

std::int32_t Mapper::FindBox(std::int32_t number) {
  // The current view is searched first; only a miss moves the view.
  if (const std::int32_t box = FindBoxByTag(StoryIndexTag, number)) return box;
  const std::int32_t view = GetDocViewRef();
  const auto master = mStoryMasterSpread.find(number);
  // Master page m stands on master spread m + 2.
  const std::int32_t page = master == mStoryMasterSpread.end() ? 0 : master->second - 2;
  if (ViewGotoMaster(view, page) != 0) {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Filter_DN", kFindBoxLine, "Mapper::FindBox"));
    return 0;
  }
  // The flag records whether the second search ran on a master page; page 0 clears it.
  mOnMasterPage = page != 0;
  return FindBoxByTag(StoryIndexTag, number);
}

std::int32_t Mapper::FindSlugFromMP(std::uint32_t tag, std::uint16_t value) {
  const auto fail = [] {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Filter_DN", kFindSlugLine, "Mapper::FindSlugFromMP"));
    return 0;
  };
  const std::int32_t view = GetDocViewRef();
  // The search starts on master page 1; any failing host call traces the failure and gives 0.
  if (ViewGotoMaster(view, 1) != 0) return fail();
  const std::int32_t document = GetDocRef();
  std::int16_t count = 0;
  if (qapi::HostCall<xtapi::xpgl::GetSpreadCount>(document, xtapi::kMasterSpreads, &count) != 0) return fail();
  for (std::int16_t spread = 1; spread <= count; ++spread) {
    std::int32_t spreadRef = 0;
    if (qapi::HostCall<xtapi::xpgl::GetSpreadRef>(document, spread, &spreadRef) != 0) return fail();
    // Only spreads for which IsUnusedMaster with 0 answers true are searched, and a match is
    // returned with the view left on the masters.
    if (!qapi::HostCall<xtapi::xpgl::IsUnusedMaster>(spreadRef, 0)) continue;
    if (const std::int32_t box = FindBoxByShortTag(tag, value)) return box;
  }
  // Without a match the view goes back to page 0; a failure there is traced, and 0 is returned
  // either way.
  if (ViewGotoMaster(view, 0) != 0) fail();
  return 0;
}

HiddenAnswer Mapper::StoryHiddenRecord(const StoryText::RunCursor& cursor) const { return mHidden->Find(cursor); }

bool Mapper::HasStoryHiddenRecord(const StoryText::RunCursor& cursor, std::int32_t* number) const {
  // The register answers -1 for no record; number is written only when it is given and a record is
  // found.
  const std::int32_t found = mHidden->NumberAt(cursor);
  if (found == -1) return false;
  if (number) *number = found;
  return true;
}

// ---- container books -------------------------------------------------------

namespace {

// The specification's own name, or its full path when the host can give it.
std::string BookPath(const xtapi::XTFileSpec& spec) {
  // strnlen stops at the array's end, so a name that fills the field without a terminator is still
  // bounded.
  std::string path(spec.name, strnlen(spec.name, sizeof spec.name));
  std::string full;
  // When no full path comes back, the bare name is used and an internal error is recorded.
  if (fsspecToPath(full, spec) == 0 && !full.empty()) {
    path = full;
  } else {
    ReportInternalError("Filter_DN", kBookPathLine);
  }
  return path;
}

template <typename Book, typename Open>
Ref<Book> OpenBook(const xtapi::XTFileSpec& spec, std::int16_t errorCode, Open open) {
  try {
    // A null book and an exception both fall through to the error report below.
    Ref<Book> book = open(BookPath(spec).c_str());
    if (book) return book;
  } catch (const kvl::FilterException& failure) {
    // Besides a file that is not there or not to be read, whatever stops
    // the open is in the file itself (a part of a container it lacks, too).
    const int id = failure.Id();
    // Example: OLE_ErrorNotFound for a path that does exist is reported with the
    // OLE_ErrorOldFormat text, like any id outside this list.
    const bool aboutTheFile = (id == kvl::OLE_ErrorNotFound && !pathExists(BookPath(spec))) ||
                              id == kvl::OLE_ErrorAccessDenied ||
                              id == kvl::OLE_ErrorInvalidName || id == kvl::OLE_ErrorTooManyOpenFiles ||
                              id == kvl::OLE_ErrorOutOfMemory;
    ReportFailureCause(StorageErrorText(aboutTheFile ? id : kvl::OLE_ErrorOldFormat) + ": " + BookPath(spec));
  } catch (...) {
  }
  // Each report has its own catch-all, so a failing report still ends in null.
  try {
    ReportError(DurnoException(errorCode, BookPath(spec).c_str()));
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

Ref<DN_KVL::Export::IBook> OpenExportBook(const xtapi::XTFileSpec& spec) {
  return OpenBook<DN_KVL::Export::IBook>(spec, kErrCreateKvl,
                                         [](const char* path) { return DN_KVL::Export::CreateBook(path); });
}

// The export side creates a new book and the import side opens an existing one, each with its own
// error code.
Ref<DN_KVL::Import::IBook> OpenImportBook(const xtapi::XTFileSpec& spec) {
  return OpenBook<DN_KVL::Import::IBook>(spec, kErrOpenKvl,
                                         [](const char* path) { return DN_KVL::Import::OpenBookFile(path); });
}
