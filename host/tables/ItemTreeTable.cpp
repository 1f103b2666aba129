// Box record table entries over the item tree of the front document:
// deleting an item with everything it holds, and the members of a group.
#include <cstring>

#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/box_records.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Only the exact kDeleteItemFlags value is accepted. Any other flags, no front project or an
// unknown box fail with a parameter error before anything changes. The call text is built first so
// that every exit, refusals included, goes through Journalled with the box and flags.
XTStatus DeleteBox(std::int32_t box, std::int32_t flags) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::OpenProject* const open = host->State().documents.Front();
  const std::string call = std::to_string(box) + " flags=" + std::to_string(flags);
  if (!open || !open->project.FindItem(box) || flags != xtapi::xbgl::kDeleteItemFlags) {
    return Journalled(*host, "delete-box", call, xtapi::kParamError);
  }
  if (const auto fault = InjectedFault(*host, "delete-box")) return Journalled(*host, "delete-box", call, *fault);
  // RemoveItem decides what leaves with the box. A false result returns before the views or the
  // changed flag are touched.
  if (!open->project.RemoveItem(box)) return Journalled(*host, "delete-box", call, xtapi::kParamError);
  // A view whose current box went has none.
  for (model::View& view : open->views) {
    // Views are checked after the removal, so a view whose box went along with the deleted item is
    // reset too, not only a view on the box itself.
    if (!open->project.FindItem(view.currentBox)) {
      view.currentBox = 0;
      view.boxPending = false;
    }
  }
  open->changed = true;
  return Journalled(*host, "delete-box", call, xtapi::kNoError);
}

// Both outputs are zeroed straight after the null checks, so any later refusal leaves handle 0 and
// count 0. The id must name a Group item in the front project.
XTStatus GetGroupMembers(std::int32_t group, std::uint32_t* handle, std::int32_t* count) {
  Host* const host = Host::Current();
  if (!host || !handle || !count) return xtapi::kParamError;
  *handle = 0;
  *count = 0;
  model::OpenProject* const open = host->State().documents.Front();
  const model::Item* const item = open ? open->project.FindItem(group) : nullptr;
  const std::string call = std::to_string(group);
  if (!item || item->kind != model::ItemKind::Group)
    return Journalled(*host, "group-members", call, xtapi::kParamError);
  if (const auto fault = InjectedFault(*host, "group-members")) return Journalled(*host, "group-members", call, *fault);
  // The handle holds the member ids as raw 32-bit integers in group order; for example, a group of
  // three members gives a 12-byte handle.
  const std::size_t bytes = item->members.size() * sizeof(std::int32_t);
  *handle = host->State().objects.NewHandle(bytes);
  // The copy is skipped for an empty group, whose handle has size 0 and whose vector data pointer
  // may be null.
  if (bytes > 0) std::memcpy(host->State().objects.handles.Find(*handle)->data(), item->members.data(), bytes);
  *count = static_cast<std::int32_t>(item->members.size());
  std::string members;
  for (const std::int32_t member : item->members) members += " " + std::to_string(member);
  return Journalled(*host, "group-members", call + " ->" + members, xtapi::kNoError);
}

}  // namespace

void InstallItemTreeEntries(TableRegistry& tables) {
  namespace b = xtapi::xbgl;
  DefineEntry<b::DeleteBox>(tables, &DeleteBox);
  DefineEntry<b::GetGroupMembers>(tables, &GetGroupMembers);
}

}  // namespace xthost
