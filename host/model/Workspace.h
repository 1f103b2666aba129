// The open projects of the host, front first. Each layout of an open project
// is a document with a 16-bit id; the current document is the current layout
// of the front project. The document counter grows with every open of a
// project file, also one that fails, but not when the file was open already.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Geometry.h"
#include "model/Project.h"
#include "model/ProjectCache.h"
#include "xtapi/documents.h"
#include "xtapi/filespec.h"

namespace xthost::model {

// What a layout's window shows, kept while the project is open: its pages
// (master 0) or master page n (the layout's n-th master spread, spread n + 2
// in the host's numbering), and the current box (0 for none). A box that
// has just been made current is pending until the host settles it.
struct View {
  std::int32_t masterPage = 0;
  std::int32_t currentBox = 0;
  bool boxPending = false;
};

// A story's text selection; start == end is an insertion point.
struct Selection {
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool operator==(const Selection&) const = default;
};

// Character attributes set on an insertion point: the next text inserted at
// that position takes them, as typed text takes the typing attributes.
struct InsertionAttributes {
  std::int32_t position = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;  // (selector, value), in order
};

struct OpenProject {
  std::int32_t ref = 0;
  std::uint32_t window = 0;
  std::string path;  // its file (absolute Windows path), empty until it has one
  std::string name;  // a new project's name, used while it has no file
  Project project;
  std::vector<std::uint16_t> docIds;  // one per layout
  std::vector<View> views;            // one per layout
  std::size_t currentLayout = 0;
  bool changed = false;
  // Kept per story while the project is open, never saved: the selection and
  // the per-story text switches (every switch is on until switched off).
  std::map<std::int32_t, Selection> selections;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint8_t> storySwitches;  // (story, switch)
  // By story; a change of the story's selection drops them.
  std::map<std::int32_t, InsertionAttributes> insertionAttributes;
  // Where its items stand, for the host's page and spread questions.
  PlaceIndex places;
  // Keeps what it made until the project's edit count moves.
  ProjectCache cache;

  View& CurrentView() { return views.at(currentLayout); }
  const Layout& CurrentLayout() const { return project.layouts.at(currentLayout); }
};

// A spread as the host names it to plug-ins: a spread number of a layout,
// read as a master spread number when the view showed master pages.
struct SpreadKey {
  std::int32_t project = 0;
  std::size_t layout = 0;
  bool master = false;
  std::int32_t number = 0;
  auto operator<=>(const SpreadKey&) const = default;
};

// A story as the host names it to plug-ins: its project and its id.
struct StoryAddress {
  OpenProject* project = nullptr;
  std::int32_t story = 0;
  Story* found = nullptr;  // the story itself, as long as its project's stories stay
};

// An item as the host names its data owner to plug-ins.
struct ItemAddress {
  OpenProject* project = nullptr;
  std::int32_t item = 0;
};

class Workspace {
 public:
  struct OpenResult {
    xtapi::XTStatus status = xtapi::kNoError;
    OpenProject* project = nullptr;
    std::string error;  // why the open failed
  };

  // Opens a project file and brings it to the front; a file that is open
  // already only comes to the front.
  OpenResult Open(const std::string& windowsPath);
  // Takes in a project that has no file yet (or the given one) at the front.
  OpenProject& Add(Project project, std::string windowsPath = {});

  std::uint16_t CurrentDocId() const;
  OpenProject* Front() { return projects_.empty() ? nullptr : projects_.front().get(); }
  // Brings the document's project to the front with that layout current.
  bool MakeCurrent(std::uint16_t docId);
  OpenProject* FindByDoc(std::uint16_t docId);
  OpenProject* FindByRef(std::int32_t ref);
  OpenProject* FindByWindow(std::uint32_t window);
  OpenProject* FindByPath(const std::string& windowsPath);
  // The host's record of a document, valid while it is open; null when none.
  const xtapi::XTDocRecord* Record(std::uint16_t docId);

  xtapi::XTStatus Save(OpenProject& open, std::string& error);
  // Saves into another file, which becomes the project's file.
  xtapi::XTStatus SaveAs(OpenProject& open, const std::string& windowsPath, std::string& error);
  bool Close(std::int32_t ref);
  void MarkChanged(OpenProject& open) { open.changed = true; }

  // The host-wide reference of a story, handed out on first use and valid
  // while its project is open (never 0).
  std::uint32_t StoryRef(const OpenProject& open, std::int32_t story);
  // The story a reference names; nothing for an unknown or stale reference
  // or a story that is gone.
  std::optional<StoryAddress> ResolveStory(std::uint32_t ref) {
    // Text calls name the same story call after call: its project is kept
    // from the last time, while no project closed.
    if (ref == lastStory_.ref && ref != 0) {
      Story* const found = lastStory_.project->project.FindStory(lastStory_.story);
      if (!found) return std::nullopt;
      return StoryAddress{lastStory_.project, lastStory_.story, found};
    }
    return ResolveStoryAnew(ref);
  }
  // Likewise for the owner of an item's data; item references never equal
  // story references.
  std::uint32_t ItemRef(const OpenProject& open, std::int32_t item);
  std::optional<ItemAddress> ResolveItem(std::uint32_t ref);

  // The reference of a spread, handed out on first use and valid while its
  // project is open (never 0).
  std::int32_t SpreadRef(const SpreadKey& spread);
  std::optional<SpreadKey> ResolveSpreadRef(std::int32_t ref) const;

  std::int32_t DocumentCounter() const { return counter_; }
  // An open that failed before the file was read still counts.
  void CountFailedOpen() { ++counter_; }
  const std::vector<std::unique_ptr<OpenProject>>& Projects() const { return projects_; }

 private:
  void BringToFront(OpenProject& open);
  std::optional<StoryAddress> ResolveStoryAnew(std::uint32_t ref);
  void Register(OpenProject& open);

  std::vector<std::unique_ptr<OpenProject>> projects_;  // front first
  std::map<std::uint16_t, xtapi::XTDocRecord> records_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> storyRefs_;  // (project, story) -> ref
  // (project, story) of every reference from firstStoryRef_ on, looked up
  // directly (the text calls of an export name a story hundreds of
  // thousands of times); the project of a closed one is kNoProjectRef.
  std::vector<std::pair<std::int32_t, std::int32_t>> storiesByRef_;
  std::uint32_t firstStoryRef_ = 1;
  // The story reference resolved last and its open project (ref 0 for none).
  struct LastStory {
    std::uint32_t ref = 0;
    OpenProject* project = nullptr;
    std::int32_t story = 0;
  };
  LastStory lastStory_;
  std::uint32_t nextStoryRef_ = 1;
  static constexpr std::int32_t kNoProjectRef = 0;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> itemRefs_;  // (project, item) -> ref
  std::unordered_map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> itemsByRef_;
  std::uint32_t nextItemRef_ = kFirstItemRef;
  static constexpr std::uint32_t kFirstItemRef = 0x40000001;
  std::map<SpreadKey, std::int32_t> spreadRefs_;
  std::map<std::int32_t, SpreadKey> spreadsByRef_;
  // Spread references stand apart from item ids and other references.
  std::int32_t nextSpreadRef_ = 0x300001;
  std::int32_t counter_ = 0;
  std::int32_t nextRef_ = 1;
  std::uint32_t nextWindow_ = 1;
  std::uint16_t nextDocId_ = 1;
};

}  // namespace xthost::model
