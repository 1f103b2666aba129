/*
 * Checks a project for consistency and edits its stories and items while keeping spreads, groups,
 * chains and anchors linked to each other. Check runs the format checks and the page limits, then
 * places every item in exactly one spot, checks text-box chains, and walks the item tree down from
 * the spreads. Text edits go through the target story; any items anchored in characters that are
 * removed or copied are then removed or copied as whole trees. RemoveItemTree erases an item
 * recursively and unlinks it everywhere. It also drops groups left empty and stories that no box
 * shows any more. Each edit first steps one of the counters edits, structure or dataEdits.
 */
#include "model/Project.h"

#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/ColourNames.h"

namespace xthost::model {
namespace {

std::string ItemText(std::int32_t id) { return "item " + std::to_string(id); }

// Where an item stands; put into words only for a message.
struct Place {
  enum class Kind : std::uint8_t { Story, MasterSpread, Spread, Group } kind;
  std::int32_t owner;  // the story or group id, or the spread's 1-based number
  std::size_t layout;  // spreads: the layout's index
};

// Stories and groups are named by their id. Both spread kinds fall through the switch to one
// return that adds the 1-based layout number. For example, a Spread with owner 2 and layout 0
// gives "on spread 2 of layout 1".
std::string PlaceText(const Place& place) {
  switch (place.kind) {
    case Place::Kind::Story:
      return "in story " + std::to_string(place.owner);
    case Place::Kind::Group:
      return "in group " + std::to_string(place.owner);
    case Place::Kind::MasterSpread:
    case Place::Kind::Spread:
      break;
  }
  return std::string(place.kind == Place::Kind::MasterSpread ? "on master spread " : "on spread ") +
         std::to_string(place.owner) + " of layout " + std::to_string(place.layout + 1);
}

// Marks items reached through a story's anchors in the tree walk. Their layer is not checked,
// because they stand on no layout of their own.
constexpr std::size_t kNoLayout = static_cast<std::size_t>(-1);

}  // namespace

// Gives the first problem found as a message, or an empty string when fonts, colours, style sheets
// and formats all agree.
std::string Project::CheckFormats() const {
  for (const CharFormat& format : charFormats.Values()) {
    if (!fonts.count(format.font))
      return "a character format uses font " + std::to_string(format.font) + ", which is not listed";
    if (!colours.count(format.colour))
      return "a character format uses colour " + std::to_string(format.colour) + ", which is not listed";
  }
  for (const auto& [id, colour] : colours) {
    // A colour whose name RgbOfColourName knows must be an RGB colour with exactly those
    // components. A name it does not know is not checked.
    const auto rgb = RgbOfColourName(colour.name);
    if (rgb &&
        (colour.model != ColourModel::Rgb || colour.values != std::vector<std::int32_t>(rgb->begin(), rgb->end()))) {
      return "colour " + colour.name + " does not have the components its name gives";
    }
  }
  // The insert both detects a duplicate id and fills the set that paragraph formats are checked
  // against below. Id 0 is refused because a paragraph format uses 0 for having no style sheet.
  std::set<std::int16_t> sheetIds;
  for (const StyleSheet& sheet : styleSheets) {
    if (!sheetIds.insert(sheet.id).second || sheet.id == 0)
      return "style sheet id " + std::to_string(sheet.id) + " is used twice or is 0";
    if (!charFormats.Has(sheet.charFormat))
      return "style sheet " + std::to_string(sheet.id) + " has no character format";
    // Only paragraph sheets need a paragraph format; every sheet needs a character format.
    if (sheet.kind == StyleSheetKind::Paragraph && !paraFormats.Has(sheet.paraFormat)) {
      return "style sheet " + std::to_string(sheet.id) + " has no paragraph format";
    }
  }
  for (const ParaFormat& format : paraFormats.Values()) {
    if (format.styleSheet != 0 && !sheetIds.count(format.styleSheet)) {
      return "a paragraph format uses style sheet " + std::to_string(format.styleSheet) + ", which is not listed";
    }
  }
  return {};
}

// Every pass below visits each item, story and spread entry a fixed number of
// times, so a project of many items or deep groups checks in linear time.
std::string Project::CheckPageLimits() const {
  // Pages are counted per layout, separately for master spreads and ordinary spreads, because
  // pageCount restarts for each kind.
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const Layout& layout = layouts[l];
    for (const bool master : {true, false}) {
      const std::vector<Spread>& spreads = master ? layout.masterSpreads : layout.spreads;
      const char* const what = master ? "master spread" : "spread";
      std::size_t pageCount = 0;
      for (std::size_t s = 0; s < spreads.size(); ++s) {
        const std::size_t pages = spreads[s].pages.size();
        // The width product is taken in 64 bits so that it cannot overflow before it is compared
        // with the largest Fixed.
        if (pages > kMaxSpreadPages ||
            std::int64_t{layout.pageWidth} * static_cast<std::int64_t>(pages) > std::numeric_limits<Fixed>::max()) {
          return std::string(what) + " " + std::to_string(s + 1) + " of layout " + std::to_string(l + 1) +
                 " has more pages than the host's coordinates reach";
        }
        // The sum is tested as it grows, so the message comes at the first spread that pushes the
        // layout past the limit.
        if ((pageCount += pages) > kMaxLayoutPages) {
          return "layout " + std::to_string(l + 1) + " has more than " + std::to_string(kMaxLayoutPages) +
                 (master ? " master pages" : " pages");
        }
      }
      // The number of spreads is bounded on its own, since spreads without pages add nothing to
      // pageCount.
      if (spreads.size() > kMaxLayoutPages) {
        return "layout " + std::to_string(l + 1) + " has more than " + std::to_string(kMaxLayoutPages) + " " + what +
               "s";
      }
    }
  }
  return {};
}

// Formats and page limits come first, so later messages can assume they hold. With
// StoriesChecked::No each story's own consistency is also checked here.
std::string Project::Check(StoriesChecked storiesChecked) const {
  if (std::string problem = CheckFormats(); !problem.empty()) return problem;
  if (std::string problem = CheckPageLimits(); !problem.empty()) return problem;
  for (const auto& [id, item] : items) {
    // An item must carry the key it is stored under, and that key must be positive, since 0 stands
    // for no item in next, story and masterItem.
    if (id <= 0 || item.id != id) return ItemText(id) + " has a bad id";
  }

  // Every item stands in exactly one place: on a spread, anchored in a
  // story's text, or inside a group.
  std::unordered_map<std::int32_t, Place> placed;
  // place gives an empty string the first time an id is placed. A second placement gives a message
  // naming both places.
  placed.reserve(items.size());
  const auto place = [&placed](std::int32_t id, const Place& where) -> std::string {
    const auto [at, added] = placed.emplace(id, where);
    return added ? "" : ItemText(id) + " stands both " + PlaceText(at->second) + " and " + PlaceText(where);
  };
  for (const auto& [id, story] : stories) {
    if (storiesChecked == StoriesChecked::No) {
      if (const std::string problem = story.CheckConsistency(); !problem.empty()) {
        return "story " + std::to_string(id) + ": " + problem;
      }
    }
    for (const StyleRun& run : story.StyleRuns()) {
      if (!charFormats.Has(run.format))
        return "story " + std::to_string(id) + " uses character format " + std::to_string(run.format);
    }
    for (const std::uint16_t format : story.Paragraphs()) {
      if (!paraFormats.Has(format))
        return "story " + std::to_string(id) + " uses paragraph format " + std::to_string(format);
    }
    for (const std::int32_t item : story.AnchoredItems()) {
      if (!items.count(item)) return "story " + std::to_string(id) + " anchors missing " + ItemText(item);
      if (auto problem = place(item, {Place::Kind::Story, id, 0}); !problem.empty()) return problem;
    }
  }
  // The items listed on spreads are the roots of the walk further down; each keeps the index of
  // its layout for the layer check.
  std::vector<std::pair<std::int32_t, std::size_t>> onSpreads;  // (item, layout), the roots of the item tree
  // Only items listed directly on master spreads go in here, not members of their groups. The
  // autotext and masterItem checks below rely on this set.
  std::unordered_set<std::int32_t> masterItems;                 // items on master spreads
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const Layout& layout = layouts[l];
    if (layout.layers.empty()) return "layout " + std::to_string(l + 1) + " has no layer";
    for (const bool master : {true, false}) {
      const std::vector<Spread>& spreads = master ? layout.masterSpreads : layout.spreads;
      for (std::size_t s = 0; s < spreads.size(); ++s) {
        for (const Page& page : spreads[s].pages) {
          // Accepted master numbers run from 0 up to the number of master spreads in the same
          // layout.
          if (page.master < 0 || static_cast<std::size_t>(page.master) > layout.masterSpreads.size()) {
            return "a page of layout " + std::to_string(l + 1) + " uses master spread " + std::to_string(page.master);
          }
        }
        const Place where{master ? Place::Kind::MasterSpread : Place::Kind::Spread, static_cast<std::int32_t>(s + 1),
                          l};
        for (const std::int32_t item : spreads[s].items) {
          if (!items.count(item)) {
            return std::string(master ? "master spread" : "spread") + " of layout " + std::to_string(l + 1) +
                   " lists missing " + ItemText(item);
          }
          if (auto problem = place(item, where); !problem.empty()) return problem;
          onSpreads.emplace_back(item, l);
          if (master) masterItems.insert(item);
        }
      }
    }
  }

  std::unordered_map<std::int32_t, std::int32_t> predecessor;  // text box -> the box chained into it
  for (const auto& [id, item] : items) {
    if (item.kind == ItemKind::Group) {
      if (item.members.empty()) return "group " + std::to_string(id) + " is empty";
      for (const std::int32_t member : item.members) {
        // A group listing itself is refused here. Longer loops of groups are found by the tree
        // walk.
        if (member == id || !items.count(member)) return "group " + std::to_string(id) + " lists a bad member";
        if (auto problem = place(member, {Place::Kind::Group, id, 0}); !problem.empty()) return problem;
      }
    } else if (!item.members.empty()) {
      return ItemText(id) + " has members but is no group";
    }
    // Complex shapes need at least three points; simple shapes take none.
    if (IsComplexShape(item.shape) && item.points.size() < 3) return ItemText(id) + " needs three points or more";
    if (!IsComplexShape(item.shape) && !item.points.empty()) return ItemText(id) + " has points but a simple shape";
    if (item.IsTextBox()) {
      if (!stories.count(item.story))
        return "text box " + std::to_string(id) + " shows missing story " + std::to_string(item.story);
      if (item.next != 0) {
        const Item* const next = FindItem(item.next);
        // A chain stays within one story, and the next box was checked to exist. This lets the
        // walk below use items.at without failing.
        if (!next || !next->IsTextBox() || next->story != item.story) {
          return "text box " + std::to_string(id) + " chains to a box of another story";
        }
        // A box may have at most one predecessor; a second box chaining into the same one is
        // refused.
        if (!predecessor.emplace(item.next, id).second) return "two boxes chain into " + ItemText(item.next);
      }
    } else if (item.story != 0 || item.next != 0) {
      return ItemText(id) + " has a story but is no text box";
    }
    if (item.autotext && (!item.IsTextBox() || !masterItems.count(id))) {
      return ItemText(id) + " is an automatic text box but no text box on a master spread";
    }
    if (item.masterItem != 0 && !masterItems.count(item.masterItem))
      return ItemText(id) + " derives from an item that is on no master spread";
  }
  // Together with place, this leaves every item standing in exactly one place.
  for (const auto& [id, item] : items) {
    if (!placed.count(id)) return ItemText(id) + " stands nowhere";
  }

  // Each story is shown by one chain, from its first box to a box without a
  // next. As no box has two predecessors and a first box has none, a walk
  // from a first box ends; a box that no such walk reaches is on a loop.
  std::unordered_map<std::int32_t, std::int32_t> chainsPerStory;
  std::unordered_set<std::int32_t> chained;
  for (const auto& [id, item] : items) {
    if (!item.IsTextBox() || predecessor.count(id)) continue;
    ++chainsPerStory[item.story];
    for (std::int32_t box = id; box != 0; box = items.at(box).next) chained.insert(box);
  }
  for (const auto& [id, item] : items) {
    if (!item.IsTextBox()) continue;
    // For example, two boxes of story 5 without predecessors give chains 2, and the check fails.
    if (const std::int32_t chains = chainsPerStory[item.story]; chains > 1) {
      return "story " + std::to_string(item.story) + " is shown by " + std::to_string(chains) + " chains";
    }
    if (!chained.count(id)) return "the chain of text box " + std::to_string(id) + " loops";
  }
  // A story whose boxes have no chain head, or that has no box, has no entry in chainsPerStory.
  for (const auto& [id, story] : stories) {
    if (!chainsPerStory.count(id)) return "story " + std::to_string(id) + " is shown by no box";
  }

  // Down from the spreads: groups hold their members, text boxes the items
  // anchored in their story. Grouped items stand on the layout of their
  // group; an item that this walk never reaches is held by itself.
  std::vector<std::pair<std::int32_t, std::size_t>> pending = std::move(onSpreads);
  std::unordered_set<std::int32_t> reached;
  std::unordered_set<std::int32_t> storiesOpened;
  reached.reserve(items.size());
  while (!pending.empty()) {
    const auto [id, layout] = pending.back();
    pending.pop_back();
    reached.insert(id);
    const Item& item = items.at(id);
    // The layer must be an index into the layout's layers; a negative layer is refused too.
    if (layout != kNoLayout &&
        (item.layer < 0 || static_cast<std::size_t>(item.layer) >= layouts[layout].layers.size())) {
      return ItemText(id) + " is on layer " + std::to_string(item.layer) + ", which its layout lacks";
    }
    for (const std::int32_t member : item.members) pending.emplace_back(member, layout);
    // Each story's anchors are pushed only once, even when several boxes of its chain are reached.
    if (item.IsTextBox() && storiesOpened.insert(item.story).second) {
      for (const std::int32_t anchored : stories.at(item.story).AnchoredItems()) {
        pending.emplace_back(anchored, kNoLayout);
      }
    }
  }
  // Every item has a single parent, so the walk ends; items on a loop have no root and stay
  // unreached. For example, group 3 holding 4 and group 4 holding 3 leaves both unreached, giving
  // the group message.
  if (reached.size() != items.size()) {
    for (const auto& [id, item] : items) {
      if (reached.count(id)) continue;
      return placed.at(id).kind == Place::Kind::Group ? "the groups around " + ItemText(id) + " contain each other"
                                                      : ItemText(id) + " is anchored inside itself";
    }
  }
  return {};
}

Item* Project::FindItem(std::int32_t id) {
  const auto found = items.find(id);
  return found == items.end() ? nullptr : &found->second;
}

const Item* Project::FindItem(std::int32_t id) const {
  const auto found = items.find(id);
  return found == items.end() ? nullptr : &found->second;
}

// When the story is found, it is kept in storyMemo_ together with structure.value and the current
// story count. A missing id gives nullptr and keeps nothing.
const Story* Project::FindStoryAnew(std::int32_t id) const {
  const auto found = stories.find(id);
  if (found == stories.end()) return nullptr;
  storyMemo_.Keep(id, structure.value, stories.size(), &found->second);
  return &found->second;
}

// A linear scan of all items. It gives 0 for an id that is no text box, and for the first box of a
// chain.
std::int32_t Project::PreviousInChain(std::int32_t box) const {
  const Item* const item = FindItem(box);
  if (!item || !item->IsTextBox()) return 0;
  for (const auto& [id, other] : items) {
    if (other.IsTextBox() && other.next == box) return id;
  }
  return 0;
}

// The edit counter steps even when the story is missing and nothing changes.
bool Project::InsertText(std::int32_t story, std::int32_t position, std::u16string_view text) {
  edits.Step();
  Story* const target = FindStory(story);
  return target && target->InsertText(position, text);
}

bool Project::InsertText(std::int32_t story, std::int32_t position, std::u16string_view text, std::uint16_t format) {
  edits.Step();
  Story* const target = FindStory(story);
  return target && target->InsertText(position, text, format);
}

// The story reports the anchored items whose characters it deleted. Their whole trees are then
// removed from the project.
bool Project::DeleteText(std::int32_t story, std::int32_t start, std::int32_t end) {
  edits.Step();
  Story* const target = FindStory(story);
  std::vector<std::int32_t> removed;
  if (!target || !target->DeleteText(start, end, &removed)) return false;
  for (const std::int32_t item : removed) RemoveItemTree(item);
  return true;
}

bool Project::CopyText(std::int32_t fromStory, std::int32_t start, std::int32_t end, std::int32_t toStory,
                       std::int32_t position) {
  edits.Step();
  const Story* const source = FindStory(fromStory);
  Story* const target = FindStory(toStory);
  // The insert position may be anywhere from 0 up to the target's length, inclusive.
  if (!source || !target || position < 0 || position > target->Length()) return false;
  std::optional<StoryPiece> piece = source->Extract(start, end);
  if (!piece) return false;
  // Try the text first on a copy, so that a refused insertion leaves no
  // copied items behind.
  Story trial = *target;
  if (!trial.Insert(position, *piece)) return false;
  // New ids count up from the highest in use; they must not run out midway.
  std::int64_t newItems = 0;
  std::int64_t newStories = 0;
  for (const SpecialRun& special : piece->specials) {
    if (special.run.flags == kRunObject && special.run.item != 0) CountItemTree(special.run.item, newItems, newStories);
  }
  // items and stories are read through rbegin for their highest id, as CopyItemTree does when it
  // picks new ids.
  const std::int64_t lastItem = items.empty() ? 0 : items.rbegin()->first;
  const std::int64_t lastStory = stories.empty() ? 0 : stories.rbegin()->first;
  if (lastItem + newItems > std::numeric_limits<std::int32_t>::max() ||
      lastStory + newStories > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  // Each anchored item in the piece is replaced by a fresh copy of its tree, so the inserted text
  // anchors the copies.
  for (SpecialRun& special : piece->specials) {
    if (special.run.flags == kRunObject && special.run.item != 0) special.run.item = CopyItemTree(special.run.item);
  }
  return FindStory(toStory)->Insert(position, *piece);
}

// Counts items and stories in the same order CopyItemTree copies them: each item and its members,
// and for a text box its story and that story's anchored items.
void Project::CountItemTree(std::int32_t id, std::int64_t& itemCount, std::int64_t& storyCount) const {
  const Item& item = items.at(id);
  ++itemCount;
  for (const std::int32_t member : item.members) CountItemTree(member, itemCount, storyCount);
  if (!item.IsTextBox()) return;
  ++storyCount;
  for (const std::int32_t anchored : stories.at(item.story).AnchoredItems()) {
    CountItemTree(anchored, itemCount, storyCount);
  }
}

// The copy is stored before its members are copied, so it gets the lowest new id. For example,
// with highest id 40 the copy is 41 and its first member 42. The copy is written again at the end,
// because the stored entry still holds the old member and story ids.
std::int32_t Project::CopyItemTree(std::int32_t id) {
  structure.Step();
  Item copy = items.at(id);
  copy.id = items.empty() ? 1 : items.rbegin()->first + 1;
  // The copied box heads a chain of its own, since it shows a new story of its own.
  copy.next = 0;  // the copy shows its own story alone
  items.emplace(copy.id, copy);
  for (std::int32_t& member : copy.members) member = CopyItemTree(member);
  if (copy.IsTextBox()) {
    // The story is copied too. If it anchors items, those are copied and the story is remade from
    // its parts with the new ids.
    Story story = stories.at(copy.story);
    std::vector<SpecialRun> specials = story.Specials();
    bool anchors = false;
    for (SpecialRun& special : specials) {
      if (special.run.flags == kRunObject && special.run.item != 0) {
        special.run.item = CopyItemTree(special.run.item);
        anchors = true;
      }
    }
    if (anchors) {
      std::string problem;
      story = *Story::Make(story.Text(), story.StyleRuns(), specials, story.Paragraphs(), problem);
    }
    // The new story takes the highest story id plus one, after any stories made for nested copies.
    copy.story = stories.empty() ? 1 : stories.rbegin()->first + 1;
    stories.emplace(copy.story, std::move(story));
  }
  items.at(copy.id) = copy;
  return copy.id;
}

bool Project::SetCharFormat(std::int32_t story, std::int32_t start, std::int32_t end, const CharFormat& format) {
  edits.Step();
  Story* const target = FindStory(story);
  // The range must lie within the story; an empty range with start equal to end passes this check.
  if (!target || start < 0 || end < start || end > target->Length()) return false;
  if (!fonts.count(format.font) || !colours.count(format.colour)) return false;
  // Intern gives the format's index, or nothing, in which case nothing is changed.
  const std::optional<std::uint16_t> index = charFormats.Intern(format);
  return index && target->SetFormat(start, end, *index);
}

bool Project::SetItemData(std::int32_t item, std::uint32_t tag, std::vector<std::uint8_t> bytes) {
  Item* const target = FindItem(item);
  if (!target) return false;
  // Unlike the text edits, dataEdits steps only once the item is found.
  dataEdits.Step();
  target->itemData[tag] = std::move(bytes);
  return true;
}

bool Project::RemoveItemData(std::int32_t item, std::uint32_t tag) {
  Item* const target = FindItem(item);
  // The erase count is 0 when the tag was not set. In that case the call fails and no counter
  // steps.
  if (!target || target->itemData.erase(tag) == 0) return false;
  dataEdits.Step();
  return true;
}

bool Project::SetBounds(std::int32_t item, const Bounds& bounds) {
  edits.Step();
  Item* const target = FindItem(item);
  // Bounds of zero width or height are accepted; only reversed edges are refused.
  if (!target || bounds.bottom < bounds.top || bounds.right < bounds.left) return false;
  target->bounds = bounds;
  return true;
}

bool Project::RemoveItem(std::int32_t item) {
  edits.Step();
  if (!FindItem(item)) return false;
  // An anchored item leaves the text with its character.
  for (auto& [id, story] : stories) {
    std::int32_t position = 0;
    for (const TextRun& run : story.TextRuns()) {
      // An anchored item is removed by deleting its one character. DeleteText then removes the
      // item's tree through the list of removed anchors.
      if (run.flags == kRunObject && run.item == item) return DeleteText(id, position, position + 1);
      position += run.length;
    }
  }
  RemoveItemTree(item);
  return true;
}

// Removing an id that is already gone does nothing. This matters because the recursive calls below
// can reach an item more than once.
void Project::RemoveItemTree(std::int32_t id) {
  const auto found = items.find(id);
  if (found == items.end()) return;
  structure.Step();
  // The item is copied before it is erased, because its members, next and story are still needed
  // afterwards.
  const Item item = found->second;
  items.erase(found);

  for (Layout& layout : layouts) {
    for (auto* spreads : {&layout.masterSpreads, &layout.spreads}) {
      for (Spread& spread : *spreads) std::erase(spread.items, id);
    }
  }
  for (auto& [otherId, other] : items) {
    std::erase(other.members, id);
    if (other.masterItem == id) other.masterItem = 0;
    // The chain bypasses the removed box. For example, with A to B to C, removing B leaves A
    // chaining to C.
    if (other.IsTextBox() && other.next == id) other.next = item.next;
  }
  for (const std::int32_t member : item.members) RemoveItemTree(member);
  // A group left without members goes too.
  std::vector<std::int32_t> emptied;
  for (const auto& [otherId, other] : items) {
    if (other.kind == ItemKind::Group && other.members.empty()) emptied.push_back(otherId);
  }
  for (const std::int32_t group : emptied) RemoveItemTree(group);

  if (item.IsTextBox()) {
    bool shown = false;
    // The story goes only when no remaining text box shows it; its anchored items are removed with
    // it.
    for (const auto& [otherId, other] : items) shown = shown || (other.IsTextBox() && other.story == item.story);
    if (!shown) {
      const auto story = stories.find(item.story);
      if (story != stories.end()) {
        const std::vector<std::int32_t> anchored = story->second.AnchoredItems();
        stories.erase(story);
        for (const std::int32_t inner : anchored) RemoveItemTree(inner);
      }
    }
  }
}

}  // namespace xthost::model
