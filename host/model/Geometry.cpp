/*
 * Maps spreads, pages and items to the host's numbering: free functions turn spread ids into
 * spread numbers, page numbers and page rectangles, and PlaceIndex caches where each item stands.
 * Find answers from the cache only after Holds confirms the entry against the current project, and
 * otherwise rebuilds the whole cache. SpreadPlace climbs from group and anchor places up to a
 * spread place. PageInfoOf then finds the page under the centre of that placed item's bounds. The
 * places_ and storyBoxes_ maps are shared by all lookups and are always rebuilt together.
 */
#include "model/Geometry.h"

#include <algorithm>

namespace xthost::model {

const Spread& SpreadOf(const Layout& layout, SpreadId spread) {
  // at throws std::out_of_range for an index past the chosen list.
  return (spread.master ? layout.masterSpreads : layout.spreads).at(spread.index);
}

std::int32_t SpreadNumber(SpreadId spread) {
  // Master index 0 gives 3 and document index 0 gives 1.
  return static_cast<std::int32_t>(spread.index) + (spread.master ? kFirstMasterSpread : 1);
}

std::int32_t ReportedMasterSpreadCount(const Layout& layout) {
  // kFirstMasterSpread - 1 adds the two spreads without pages, so a layout holding 4 master
  // spreads reports 6.
  return static_cast<std::int32_t>(layout.masterSpreads.size()) + kFirstMasterSpread - 1;
}

std::optional<SpreadId> SpreadOfNumber(const Layout& layout, bool masterView, std::int32_t number) {
  const std::int32_t first = masterView ? kFirstMasterSpread : 1;
  const auto& spreads = masterView ? layout.masterSpreads : layout.spreads;
  // With one master spread, number 3 gives index 0, while 2 (before the first) and 4 (past the
  // end) give nothing.
  if (number < first || number - first >= static_cast<std::int64_t>(spreads.size())) return std::nullopt;
  return SpreadId{masterView, static_cast<std::size_t>(number - first)};
}

Bounds PageRect(const Layout& layout, std::size_t pageIndex) {
  // Spreads are checked to stay within the coordinates (Project::Check).
  const auto left =
      static_cast<Fixed>(static_cast<std::int64_t>(layout.pageWidth) * static_cast<std::int64_t>(pageIndex));
  // Bounds run top, left, bottom, right; the multiply is done in 64 bits, so page 2 at width 100
  // spans 200 to 300.
  return {0, left, layout.pageHeight, static_cast<Fixed>(left + layout.pageWidth)};
}

Bounds SpreadArea(const Layout& layout, const Spread& spread) {
  if (spread.pages.empty()) return {};
  // The right edge of the last page; three pages of width 100 give right 300.
  return {0, 0, layout.pageHeight, PageRect(layout, spread.pages.size() - 1).right};
}

std::int32_t FirstPageNumber(const Layout& layout, SpreadId spread) {
  const auto& spreads = spread.master ? layout.masterSpreads : layout.spreads;
  // Master page numbers start after 3 plus the reported count: with 4 master spreads the first is
  // 3 + 6 + 1 = 10. The loop then adds the pages of every earlier spread and stops at the list's
  // end for an index past it.
  std::int32_t number = spread.master ? kFirstMasterSpread + ReportedMasterSpreadCount(layout) + 1 : 1;
  for (std::size_t s = 0; s < spread.index && s < spreads.size(); ++s) {
    number += static_cast<std::int32_t>(spreads[s].pages.size());
  }
  return number;
}

namespace {

PageInfo PageInfoOn(const Layout& layout, SpreadId id, const Bounds& bounds) {
  const Spread& spread = SpreadOf(layout, id);
  PageInfo info;
  info.spread = SpreadNumber(id);
  info.page = kOffPages;
  if (spread.pages.empty()) return info;
  // The centre is summed in 64 bits so that large coordinates cannot overflow.
  const std::int64_t x = (std::int64_t{bounds.left} + bounds.right) / 2;
  const std::int64_t y = (std::int64_t{bounds.top} + bounds.bottom) / 2;
  const auto pages = static_cast<std::int64_t>(spread.pages.size());
  // The index is clamped to the nearest page: with width 100 and 2 pages, x = 250 gives index 1
  // but lies off the pages.
  const std::int64_t across = x < 0 ? 0 : std::min<std::int64_t>(x / layout.pageWidth, pages - 1);
  info.pageIndex = static_cast<std::int32_t>(across);
  const bool onPage = x >= 0 && x < std::int64_t{layout.pageWidth} * pages && y >= 0 && y < layout.pageHeight;
  info.page = onPage ? FirstPageNumber(layout, id) + info.pageIndex : kOffPages;
  // A master spread's master page is its own index + 1, while a document page takes the master
  // recorded on that page.
  info.masterPage = id.master ? static_cast<std::int32_t>(id.index) + 1
                              : spread.pages.at(static_cast<std::size_t>(info.pageIndex)).master;
  return info;
}

}  // namespace

// Confirms that a cached place still holds the item in the current project.
bool PlaceIndex::Holds(const Project& project, std::int32_t item, const ItemPlace& place) const {
  switch (place.kind) {
    case ItemPlace::Kind::Spread: {
      if (place.layout >= project.layouts.size()) return false;
      const Layout& layout = project.layouts[place.layout];
      const auto& spreads = place.spread.master ? layout.masterSpreads : layout.spreads;
      if (place.spread.index >= spreads.size()) return false;
      const auto& items = spreads[place.spread.index].items;
      return place.position < items.size() && items[place.position] == item;
    }
    case ItemPlace::Kind::Group: {
      const Item* const group = project.FindItem(place.holder);
      return group && std::find(group->members.begin(), group->members.end(), item) != group->members.end();
    }
    case ItemPlace::Kind::Anchor: {
      const Story* const story = project.FindStory(place.holder);
      if (!story) return false;
      return story->HoldsAnchored(item);
    }
  }
  return false;
}

// Spread places are written first, then group members, then anchored items, so a later kind
// overwrites an earlier entry for the same item.
void PlaceIndex::Rebuild(const Project& project) {
  places_.clear();
  storyBoxes_.clear();
  for (std::size_t l = 0; l < project.layouts.size(); ++l) {
    const Layout& layout = project.layouts[l];
    for (const bool master : {true, false}) {
      const auto& spreads = master ? layout.masterSpreads : layout.spreads;
      for (std::size_t s = 0; s < spreads.size(); ++s) {
        for (std::size_t k = 0; k < spreads[s].items.size(); ++k) {
          places_[spreads[s].items[k]] = {ItemPlace::Kind::Spread, l, {master, s}, k, 0};
        }
      }
    }
  }
  // A text box named as another box's next is not the first box of its story.
  std::unordered_map<std::int32_t, bool> hasPredecessor;
  for (const auto& [id, item] : project.items) {
    for (const std::int32_t member : item.members) places_[member] = {ItemPlace::Kind::Group, 0, {}, 0, id};
    if (item.IsTextBox() && item.next != 0) hasPredecessor[item.next] = true;
  }
  for (const auto& [id, story] : project.stories) {
    for (const std::int32_t anchored : story.AnchoredItems())
      places_[anchored] = {ItemPlace::Kind::Anchor, 0, {}, 0, id};
  }
  for (const auto& [id, item] : project.items) {
    // emplace keeps whichever box without a predecessor is seen first for a story.
    if (item.IsTextBox() && !hasPredecessor.count(id)) storyBoxes_.emplace(item.story, id);
  }
}

// Gives nothing for an item the project lacks; a missing or stale entry costs one full rebuild,
// after which the entry is not checked again.
std::optional<ItemPlace> PlaceIndex::Find(const Project& project, std::int32_t item) {
  if (!project.FindItem(item)) return std::nullopt;
  const auto found = places_.find(item);
  if (found != places_.end() && Holds(project, item, found->second)) return found->second;
  Rebuild(project);
  const auto rebuilt = places_.find(item);
  return rebuilt == places_.end() ? std::nullopt : std::optional<ItemPlace>(rebuilt->second);
}

std::optional<ItemPlace> PlaceIndex::SpreadPlace(const Project& project, std::int32_t item) {
  // Groups and anchors nest; a damaged project must not loop here.
  for (std::size_t depth = 0; depth <= project.items.size(); ++depth) {
    const std::optional<ItemPlace> place = Find(project, item);
    if (!place || place->kind == ItemPlace::Kind::Spread) return place;
    if (place->kind == ItemPlace::Kind::Group) {
      item = place->holder;
      continue;
    }
    auto box = storyBoxes_.find(place->holder);
    const Item* shown = box == storyBoxes_.end() ? nullptr : project.FindItem(box->second);
    // A cached first box is checked to still show the story, and the index is rebuilt otherwise.
    if (!shown || !shown->IsTextBox() || shown->story != place->holder) {
      Rebuild(project);
      box = storyBoxes_.find(place->holder);
      if (box == storyBoxes_.end()) return std::nullopt;
    }
    item = box->second;
  }
  return std::nullopt;
}

std::optional<PageInfo> PlaceIndex::PageInfoOf(const Project& project, std::int32_t item) {
  const std::optional<ItemPlace> place = SpreadPlace(project, item);
  if (!place) return std::nullopt;
  // The bounds come from the item at the spread place, the outermost group or box, so a nested
  // item gets its outermost holder's page.
  const Item& placed =
      *project.FindItem(SpreadOf(project.layouts[place->layout], place->spread).items[place->position]);
  return PageInfoOn(project.layouts[place->layout], place->spread, placed.bounds);
}

std::int32_t PlaceIndex::NextOnSpread(const Project& project, std::int32_t item) {
  const std::optional<ItemPlace> place = Find(project, item);
  if (!place || place->kind != ItemPlace::Kind::Spread) return 0;
  const auto& items = SpreadOf(project.layouts[place->layout], place->spread).items;
  // Gives 0 both for the last item and for an item not directly on a spread.
  return place->position + 1 < items.size() ? items[place->position + 1] : 0;
}

}  // namespace xthost::model
