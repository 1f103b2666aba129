/*
 * Keeps the host's open projects in a front-first list and hands out the ids and references
 * plug-ins use to name them: one 16-bit document id and XTDocRecord per layout, a ref and window
 * number per project, and host-wide story, item and spread references mapped both ways. Open and
 * Add put a project at the front, and Register gives its layouts document ids. MakeCurrent and
 * BringToFront reorder the list without changing any id, and every lookup walks the list in order.
 * Close drops a project with its document records and all of its story, item and spread
 * references, so resolving any of them afterwards yields nothing.
 */
#include "model/Workspace.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "model/FileSpecs.h"
#include "model/ProjectFile.h"
#include "xtapi/pages.h"

namespace xthost::model {

// The model's page limits are those the interface names.
static_assert(kMaxLayoutPages == static_cast<std::size_t>(xtapi::kMaxPageNumber) &&
              kMaxSpreadPages == static_cast<std::size_t>(xtapi::kMaxSpreadPages));

// A file that is already open (matched by SameWindowsPath) only comes to the front and leaves the
// counter alone. Every other call bumps counter_ first, so a folder, a missing file or a failed
// read still counts as an open.
Workspace::OpenResult Workspace::Open(const std::string& windowsPath) {
  OpenResult result;
  if (OpenProject* const open = FindByPath(windowsPath)) {
    BringToFront(*open);
    result.project = open;
    return result;
  }
  ++counter_;
  // A path that can't be made absolute or has no native form leaves native empty, and the second
  // check below reports it as not existing.
  const auto absolute = AbsoluteWindowsPath(windowsPath);
  const auto native = absolute ? NativePath(*absolute) : std::nullopt;
  std::error_code missing;
  // The error_code overloads don't throw, and a failed check reads as false. The folder case is
  // tested first so that it gets its own message.
  if (native && std::filesystem::is_directory(*native, missing)) {
    result.status = xtapi::kFileNotFound;
    result.error = "it is a folder";
    return result;
  }
  if (!native || !std::filesystem::is_regular_file(*native, missing)) {
    result.status = xtapi::kFileNotFound;
    result.error = "it does not exist";
    return result;
  }
  ReadFailure failure = ReadFailure::NoProject;
  std::optional<Project> project = LoadProjectFile(*native, result.error, &failure);
  if (!project) {
    // failure starts as NoProject, so only a loader that reports TooManyPages gets kTooManyPages;
    // every other failure is reported as kIoError.
    result.status = failure == ReadFailure::TooManyPages ? xtapi::kTooManyPages : xtapi::kIoError;
    return result;
  }
  // absolute is set here, because native could only be made from it.
  result.project = &Add(std::move(*project), *absolute);
  return result;
}

// ref and window come from counters that only grow, so a closed project's ref is never handed out
// again. The project is owned through unique_ptr, so the returned reference stays valid while the
// list is reordered.
OpenProject& Workspace::Add(Project project, std::string windowsPath) {
  auto open = std::make_unique<OpenProject>();
  open->ref = nextRef_++;
  open->window = nextWindow_++;
  open->path = std::move(windowsPath);
  open->project = std::move(project);
  // The reference is taken before the unique_ptr is moved into the list; the OpenProject itself
  // does not move.
  OpenProject& added = *open;
  projects_.insert(projects_.begin(), std::move(open));
  Register(added);
  return added;
}

// Gives one document id per layout, in layout order, so docIds[i] names layout i and its record
// carries i as the layout index. When the 16-bit counter reaches kNoDocument it restarts at 1. The
// record's last four fields start at 0; Record fills three of them on each call.
void Workspace::Register(OpenProject& open) {
  // Gives one default View per layout, so CurrentView() can index views by currentLayout.
  open.views.resize(open.project.layouts.size());
  for (std::size_t i = 0; i < open.project.layouts.size(); ++i) {
    if (nextDocId_ == xtapi::kNoDocument) nextDocId_ = 1;
    const std::uint16_t id = nextDocId_++;
    open.docIds.push_back(id);
    records_[id] = xtapi::XTDocRecord{id, static_cast<std::uint16_t>(i), open.ref, open.window, 0, 0, 0, 0};
  }
}

std::uint16_t Workspace::CurrentDocId() const {
  if (projects_.empty()) return xtapi::kNoDocument;
  const OpenProject& front = *projects_.front();
  // A project with no layouts, or a currentLayout past the end, gives kNoDocument.
  return front.currentLayout < front.docIds.size() ? front.docIds[front.currentLayout] : xtapi::kNoDocument;
}

bool Workspace::MakeCurrent(std::uint16_t docId) {
  OpenProject* const open = FindByDoc(docId);
  if (!open) return false;
  // FindByDoc only returns a project whose docIds hold docId, so find lands on a valid index.
  open->currentLayout =
      static_cast<std::size_t>(std::find(open->docIds.begin(), open->docIds.end(), docId) - open->docIds.begin());
  BringToFront(*open);
  return true;
}

// open must be in the list. rotate on [begin, at, at + 1) moves that one element to the front and
// keeps the order of the rest; for example, A B C with C becomes C A B.
void Workspace::BringToFront(OpenProject& open) {
  const auto at = std::find_if(projects_.begin(), projects_.end(), [&](const auto& p) { return p.get() == &open; });
  std::rotate(projects_.begin(), at, at + 1);
}

OpenProject* Workspace::FindByDoc(std::uint16_t docId) {
  for (const auto& open : projects_) {
    if (std::find(open->docIds.begin(), open->docIds.end(), docId) != open->docIds.end()) return open.get();
  }
  return nullptr;
}

OpenProject* Workspace::FindByRef(std::int32_t ref) {
  for (const auto& open : projects_) {
    if (open->ref == ref) return open.get();
  }
  return nullptr;
}

OpenProject* Workspace::FindByWindow(std::uint32_t window) {
  for (const auto& open : projects_) {
    if (open->window == window) return open.get();
  }
  return nullptr;
}

OpenProject* Workspace::FindByPath(const std::string& windowsPath) {
  for (const auto& open : projects_) {
    // Projects without a file have an empty path and never match, even against an empty path.
    if (!open->path.empty() && SameWindowsPath(open->path, windowsPath)) return open.get();
  }
  return nullptr;
}

// Needs both an open project holding docId and a record for it. State, noFile and fromMac are
// refreshed from the project on every call. The returned pointer is a map node, which stays in
// place until Close erases it.
const xtapi::XTDocRecord* Workspace::Record(std::uint16_t docId) {
  OpenProject* const open = FindByDoc(docId);
  const auto record = records_.find(docId);
  if (!open || record == records_.end()) return nullptr;
  record->second.state = open->changed ? 1 : 0;
  record->second.noFile = open->path.empty() ? 1 : 0;
  record->second.fromMac = open->project.fromMac ? 1 : 0;
  return &record->second;
}

xtapi::XTStatus Workspace::Save(OpenProject& open, std::string& error) {
  // A project that has never been saved has no path to write to; after SaveAs its path is set.
  if (open.path.empty()) {
    error = "the project has no file yet";
    return xtapi::kFileNotFound;
  }
  // Passing its own path lets it through SaveAs's busy check, because the project found there is
  // this one.
  return SaveAs(open, open.path, error);
}

// Checks run in order: path held by another open project, no drive, missing folder, failed write.
// Only a successful write moves the path and clears changed; any failure leaves both as they were.
xtapi::XTStatus Workspace::SaveAs(OpenProject& open, const std::string& windowsPath, std::string& error) {
  const OpenProject* const other = FindByPath(windowsPath);
  if (other && other != &open) {
    error = windowsPath + " is open as another project";
    return xtapi::kFileBusy;
  }
  const auto absolute = AbsoluteWindowsPath(windowsPath);
  const auto native = absolute ? NativePath(*absolute) : std::nullopt;
  if (!native) {
    error = windowsPath + " names no drive";
    return xtapi::kBadName;
  }
  std::error_code missing;
  // The parent folder must already exist; SaveAs creates no folders.
  if (!std::filesystem::is_directory(native->parent_path(), missing)) {
    error = "the folder of " + windowsPath + " does not exist";
    return xtapi::kFolderNotFound;
  }
  if (!SaveProjectFile(*native, open.project, error)) return xtapi::kIoError;
  open.path = *absolute;
  open.changed = false;
  return xtapi::kNoError;
}

std::uint32_t Workspace::StoryRef(const OpenProject& open, std::int32_t story) {
  // emplace inserts only for a new (project, story) pair, so repeated calls return the same ref. A
  // new ref lands at index ref - firstStoryRef_ of storiesByRef_, because refs are consecutive and
  // Close trims only from the front while advancing firstStoryRef_ by the same count. For example,
  // with firstStoryRef_ 1, refs 1, 2 and 3 sit at indices 0, 1 and 2.
  const auto [at, added] = storyRefs_.emplace(std::pair{open.ref, story}, nextStoryRef_);
  if (added) {
    storiesByRef_.push_back(at->first);
    ++nextStoryRef_;
  }
  return at->second;
}

std::optional<StoryAddress> Workspace::ResolveStoryAnew(std::uint32_t ref) {
  // The unsigned subtraction runs only after ref >= firstStoryRef_ has held, so it cannot wrap.
  // Refs trimmed by Close fall below firstStoryRef_.
  if (ref < firstStoryRef_ || ref - firstStoryRef_ >= storiesByRef_.size()) return std::nullopt;
  const auto [project, story] = storiesByRef_[ref - firstStoryRef_];
  // A slot whose project closed holds kNoProjectRef, so its ref resolves to nothing.
  OpenProject* const open = project == kNoProjectRef ? nullptr : FindByRef(project);
  if (!open) return std::nullopt;
  // The project is cached even when the story itself is gone. The fast path in ResolveStory then
  // repeats FindStory on each call and answers nothing until the story exists again.
  lastStory_ = {ref, open, story};
  Story* const found = open->project.FindStory(story);
  if (!found) return std::nullopt;
  return StoryAddress{open, story, found};
}

std::uint32_t Workspace::ItemRef(const OpenProject& open, std::int32_t item) {
  // Same scheme as StoryRef, but the reverse side is a hash map keyed by ref, since Close erases
  // item refs one by one.
  const auto [at, added] = itemRefs_.emplace(std::pair{open.ref, item}, nextItemRef_);
  if (added) itemsByRef_.emplace(nextItemRef_++, at->first);
  return at->second;
}

std::optional<ItemAddress> Workspace::ResolveItem(std::uint32_t ref) {
  const auto found = itemsByRef_.find(ref);
  if (found == itemsByRef_.end()) return std::nullopt;
  OpenProject* const open = FindByRef(found->second.first);
  // The ref resolves only while its project is open and the item still exists in it.
  if (!open || !open->project.FindItem(found->second.second)) return std::nullopt;
  return ItemAddress{open, found->second.second};
}

std::int32_t Workspace::SpreadRef(const SpreadKey& spread) {
  // SpreadKey compares all four fields, so the same number in a layout's pages and in its master
  // spreads gets two different refs.
  const auto [at, added] = spreadRefs_.emplace(spread, nextSpreadRef_);
  if (added) spreadsByRef_.emplace(nextSpreadRef_++, spread);
  return at->second;
}

std::optional<SpreadKey> Workspace::ResolveSpreadRef(std::int32_t ref) const {
  const auto found = spreadsByRef_.find(ref);
  return found == spreadsByRef_.end() ? std::nullopt : std::optional<SpreadKey>(found->second);
}

bool Workspace::Close(std::int32_t ref) {
  const auto at = std::find_if(projects_.begin(), projects_.end(), [&](const auto& p) { return p->ref == ref; });
  if (at == projects_.end()) return false;
  // lastStory_ holds a raw pointer to an open project. It is cleared before any project is
  // destroyed so that the fast path in ResolveStory cannot hand out a dead one.
  lastStory_ = {};
  for (const std::uint16_t id : (*at)->docIds) records_.erase(id);
  // References of its stories go with it (project references are never reused).
  for (auto story = storyRefs_.lower_bound({ref, std::numeric_limits<std::int32_t>::min()});
       story != storyRefs_.end() && story->first.first == ref;) {
    // Keys sort by (project, story), so starting from (ref, INT32_MIN) the loop visits exactly
    // this project's stories. Each slot is marked with kNoProjectRef rather than removed, which
    // keeps index = ref - firstStoryRef_ true for later refs.
    storiesByRef_[story->second - firstStoryRef_].first = kNoProjectRef;
    story = storyRefs_.erase(story);
  }
  // The references of closed projects at the front are let go (a server
  // opens and closes one project after another).
  const auto open = std::find_if(storiesByRef_.begin(), storiesByRef_.end(),
                                 [](const auto& story) { return story.first != kNoProjectRef; });
  // Example: with firstStoryRef_ 1 and slot projects [0, 0, 5, 0], open points at index 2.
  // firstStoryRef_ becomes 3 and two slots go, while the slot of ref 4 stays marked. If every slot
  // is closed, the vector empties and firstStoryRef_ catches up with nextStoryRef_.
  firstStoryRef_ += static_cast<std::uint32_t>(open - storiesByRef_.begin());
  storiesByRef_.erase(storiesByRef_.begin(), open);
  // Like the story loop, this visits only this project's items, and it erases each ref's reverse
  // entry as well.
  for (auto item = itemRefs_.lower_bound({ref, std::numeric_limits<std::int32_t>::min()});
       item != itemRefs_.end() && item->first.first == ref;) {
    itemsByRef_.erase(item->second);
    item = itemRefs_.erase(item);
  }
  // Scans every spread, dropping each one whose key names this project together with its reverse
  // entry.
  for (auto spread = spreadRefs_.begin(); spread != spreadRefs_.end();) {
    if (spread->first.project != ref) {
      ++spread;
      continue;
    }
    spreadsByRef_.erase(spread->second);
    spread = spreadRefs_.erase(spread);
  }
  // The OpenProject is destroyed last, after everything that names it has been removed.
  projects_.erase(at);
  return true;
}

}  // namespace xthost::model
