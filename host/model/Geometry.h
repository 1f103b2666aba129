// Where pages and items stand, in the host's numbering.
// - Spreads: document spreads are numbered from 1; master spreads from 3, the
//   host counting two spreads before them that hold no page, so master page
//   m is spread m + 2 and the master spread count it reports is two more
//   than the layout holds.
// - Pages stand side by side on their spread from its top-left corner, each
//   of the layout's page size; item bounds are spread coordinates.
// - Page numbers: document pages from 1 in spread order; master pages after
//   3 plus the reported master spread count, so that subtracting that leaves
//   1, 2, ... over the master pages in spread order.
// - An item lies on the page that holds the centre of its bounds; an item
//   whose centre is on no page lies off the pages (page number kOffPages).
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model/Project.h"

namespace xthost::model {

inline constexpr std::int32_t kFirstMasterSpread = 3;
// The page number of an item that lies off the pages: above every page
// number a layout can have.
inline constexpr std::int32_t kOffPages = 0x7FFF;

struct SpreadId {
  bool master = false;
  std::size_t index = 0;  // in the layout's spreads or master spreads
  bool operator==(const SpreadId&) const = default;
};

const Spread& SpreadOf(const Layout& layout, SpreadId spread);
std::int32_t SpreadNumber(SpreadId spread);
// What the host reports as the layout's master spread count.
std::int32_t ReportedMasterSpreadCount(const Layout& layout);
// The spread a host spread number names: master spreads when the view shows
// master pages. Nothing for a number that names no spread (also the two
// spreads without pages before the first master spread).
std::optional<SpreadId> SpreadOfNumber(const Layout& layout, bool masterView, std::int32_t number);

Bounds PageRect(const Layout& layout, std::size_t pageIndex);
// The page area of a spread: the rectangle its pages cover.
Bounds SpreadArea(const Layout& layout, const Spread& spread);
std::int32_t FirstPageNumber(const Layout& layout, SpreadId spread);

// What the host tells of an item's page.
struct PageInfo {
  std::int32_t spread = 0;      // the host's spread number
  std::int32_t page = 0;        // page number, kOffPages off the pages
  std::int32_t pageIndex = 0;   // on the spread; off the pages the page nearest across
  std::int32_t masterPage = 0;  // the master page that page uses (a master page: itself), 0 for none
  bool operator==(const PageInfo&) const = default;
};

// Where an item stands: on a spread (at a place of its item list), as a
// member of a group, or anchored in a story's text.
struct ItemPlace {
  enum class Kind { Spread, Group, Anchor };
  Kind kind = Kind::Spread;
  std::size_t layout = 0;
  SpreadId spread;
  std::size_t position = 0;  // in the spread's item list
  std::int32_t holder = 0;   // the group, or the story
  bool operator==(const ItemPlace&) const = default;
};

// An index of item places, so that questions about many items cost no more
// than a walk over the document. A place is checked before it is answered
// and the index is rebuilt when it no longer holds, so edits of the project
// need not tell it.
class PlaceIndex {
 public:
  std::optional<ItemPlace> Find(const Project& project, std::int32_t item);
  // The spread an item stands on in the end: a group's, or that of the
  // first box showing the story it is anchored in.
  std::optional<ItemPlace> SpreadPlace(const Project& project, std::int32_t item);
  std::optional<PageInfo> PageInfoOf(const Project& project, std::int32_t item);
  // The item on a spread after `item`; 0 at the end.
  std::int32_t NextOnSpread(const Project& project, std::int32_t item);

 private:
  bool Holds(const Project& project, std::int32_t item, const ItemPlace& place) const;
  void Rebuild(const Project& project);

  std::unordered_map<std::int32_t, ItemPlace> places_;
  std::unordered_map<std::int32_t, std::int32_t> storyBoxes_;  // story -> the first box showing it
};

}  // namespace xthost::model
