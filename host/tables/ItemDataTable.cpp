// Item data table: plug-in data on page items under 32-bit tags, the search
// of the current view by it, and the notifications that follow its changes.
#include <algorithm>
#include <optional>

#include "model/ItemSearch.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/itemdata.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Formats bytes for the journal as two lowercase hex digits each, separated by spaces. For
// example, {0x0A, 0xFF} gives "0a ff", and no bytes gives "(none)".
std::string BytesText(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return "(none)";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// Box 0 means the current box of the front document's current view. Owner stays 0 when there is no
// front document or the box is not found.
XTStatus GetItemDataOwner(std::int32_t box, std::uint32_t* owner) {
  Host* const host = Host::Current();
  if (!host || !owner) return xtapi::kParamError;
  *owner = 0;
  model::OpenProject* const open = host->State().documents.Front();
  if (open && box == 0) box = open->CurrentView().currentBox;
  if (!open || !open->project.FindItem(box)) {
    return Journalled(*host, "item-data-owner", std::to_string(box), xtapi::kParamError);
  }
  *owner = host->State().documents.ItemRef(*open, box);
  return Journalled(*host, "item-data-owner", JournalOn(*host) ? std::to_string(box) + " -> " + Hex(*owner) : "",
                    xtapi::kNoError);
}

// The owner resolves to a project and an item. A tag that is not present still answers kNoError,
// with handle 0, so callers recognise missing data by the zero handle. Found data is copied into a
// new handle that is given to the caller.
XTStatus GetItemData(std::uint32_t owner, std::uint32_t tag, std::uint32_t* handle) {
  Host* const host = Host::Current();
  if (!host || !handle) return xtapi::kParamError;
  *handle = 0;
  const auto address = host->State().documents.ResolveItem(owner);
  if (!address) return xtapi::kParamError;
  // The journal text is built only when journalling is on; otherwise an empty string is passed
  // along.
  const std::string call = JournalOn(*host) ? std::to_string(address->item) + " tag=" + Hex(tag) : std::string();
  if (const auto fault = InjectedFault(*host, "get-item-data")) return Journalled(*host, "get-item-data", call, *fault);
  const model::Item& item = *address->project->project.FindItem(address->item);
  const auto stored = item.itemData.find(tag);
  if (stored == item.itemData.end())
    return Journalled(*host, "get-item-data", JournalOn(*host) ? call + " -> (none)" : call, xtapi::kNoError);
  *handle = host->State().objects.NewHandle(0);
  *host->State().objects.handles.Find(*handle) = stored->second;
  return Journalled(*host, "get-item-data", JournalOn(*host) ? call + " -> " + BytesText(stored->second) : call,
                    xtapi::kNoError);
}

// Handle 0 removes the tag. A nonzero handle must name an existing handle, whose bytes are stored
// under the tag.
XTStatus SetItemData(std::uint32_t owner, std::uint32_t tag, std::uint32_t handle) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const auto address = host->State().documents.ResolveItem(owner);
  if (!address) return xtapi::kParamError;
  model::OpenProject& open = *address->project;
  const std::vector<std::uint8_t>* const bytes = handle ? host->State().objects.handles.Find(handle) : nullptr;
  const std::string call = JournalOn(*host) ? std::to_string(address->item) + " tag=" + Hex(tag) +
                                                  (handle == 0 ? " remove" : " " + (bytes ? BytesText(*bytes) : "bad handle"))
                                            : std::string();
  if (const auto fault = InjectedFault(*host, "set-item-data")) return Journalled(*host, "set-item-data", call, *fault);
  // The bad-handle check comes after fault injection, so an injected fault takes precedence over
  // it.
  if (handle != 0 && !bytes) return Journalled(*host, "set-item-data", call, xtapi::kParamError);
  // The old value is captured before the change, so the cache receives both sides. Before is null
  // when the tag was not set, and after is null on removal.
  std::optional<std::vector<std::uint8_t>> before;
  if (const model::Item* const item = open.project.FindItem(address->item)) {
    const auto stored = item->itemData.find(tag);
    if (stored != item->itemData.end()) before = stored->second;
  }
  const bool done =
      bytes ? open.project.SetItemData(address->item, tag, *bytes) : open.project.RemoveItemData(address->item, tag);
  if (!done) return Journalled(*host, "set-item-data", call, xtapi::kParamError);
  open.cache.DataChanged(open.project, address->item, tag, before ? &*before : nullptr, bytes);
  // The project is marked as changed only when the store or removal succeeded.
  open.changed = true;
  return Journalled(*host, "set-item-data", call, xtapi::kNoError);
}

// Passes the status back unchanged. Any status other than kNoError is recorded as the host's last
// error, while kNoError leaves the earlier one in place.
XTStatus CheckStatus(XTStatus status) {
  Host* const host = Host::Current();
  if (!host) return status;
  if (JournalOn(*host)) host->GetJournal().Add("check-status", std::to_string(status));
  if (status != xtapi::kNoError) host->State().lastError = status;
  return status;
}

// Only checks that the ref maps to an open document; apart from the journal entry, nothing else is
// done.
XTStatus NotifyDocument(std::int32_t docRef) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const auto docId = DocIdOfRef(docRef);
  const XTStatus status = docId && host->State().documents.FindByDoc(*docId) ? xtapi::kNoError : xtapi::kParamError;
  return Journalled(*host, "notify-document", std::to_string(docRef), status);
}

// Reserved must be 0. Box is left at 0 on every error path.
XTStatus FindItemByData(std::int32_t docRef, std::int32_t reserved, std::uint32_t tag, std::uint32_t handle,
                        std::int32_t* box) {
  Host* const host = Host::Current();
  if (!host || !box) return xtapi::kParamError;
  *box = 0;
  const std::vector<std::uint8_t>* const bytes = host->State().objects.handles.Find(handle);
  const auto docId = DocIdOfRef(docRef);
  model::OpenProject* const open = docId ? host->State().documents.FindByDoc(*docId) : nullptr;
  const bool journal = JournalOn(*host);
  std::string call = journal ? "tag=" + Hex(tag) + " " + (bytes ? BytesText(*bytes) : "bad handle") : std::string();
  if (!open || !bytes || reserved != 0) return Journalled(*host, "find-item-by-data", call, xtapi::kParamError);
  // The layout index is the position of docId in the project's docIds. The masterPage of that view
  // decides whether master pages or ordinary pages are searched. at() throws std::out_of_range if
  // the index is past the end of views.
  const std::size_t layout =
      static_cast<std::size_t>(std::find(open->docIds.begin(), open->docIds.end(), *docId) - open->docIds.begin());
  const bool masterPages = open->views.at(layout).masterPage != 0;
  if (journal) call += masterPages ? " in master pages" : " in pages";
  if (const auto fault = InjectedFault(*host, "find-item-by-data")) {
    return Journalled(*host, "find-item-by-data", call, *fault);
  }
  *box = open->cache.FindByData(open->project, layout, masterPages, tag, *bytes);
  return Journalled(*host, "find-item-by-data", journal ? call + " -> " + std::to_string(*box) : call, xtapi::kNoError);
}

// Only the notify purpose is accepted. On any error docRef is left untouched; on success it is
// derived from docId by DocRefOf.
XTStatus GetDocRefFor(std::uint16_t docId, std::int32_t purpose, std::int32_t* docRef) {
  Host* const host = Host::Current();
  if (!host || !docRef) return xtapi::kParamError;
  const std::string call = std::to_string(docId) + " purpose=" + std::to_string(purpose);
  if (!host->State().documents.FindByDoc(docId) || purpose != xtapi::xiof::kNotifyPurpose) {
    return Journalled(*host, "doc-ref-for", call, xtapi::kParamError);
  }
  *docRef = DocRefOf(docId);
  return Journalled(*host, "doc-ref-for", call + " -> " + std::to_string(*docRef), xtapi::kNoError);
}

}  // namespace

// Registers the item data calls in the table registry under the short namespace alias.
void InstallItemDataTable(TableRegistry& tables) {
  namespace i = xtapi::xiof;
  DefineEntry<i::GetItemDataOwner>(tables, &GetItemDataOwner);
  DefineEntry<i::GetItemData>(tables, &GetItemData);
  DefineEntry<i::SetItemData>(tables, &SetItemData);
  DefineEntry<i::CheckStatus>(tables, &CheckStatus);
  DefineEntry<i::NotifyDocument>(tables, &NotifyDocument);
  DefineEntry<i::FindItemByData>(tables, &FindItemByData);
  DefineEntry<i::GetDocRefFor>(tables, &GetDocRefFor);
}

}  // namespace xthost
