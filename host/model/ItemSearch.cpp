/*
 * Walks a layout's spreads depth first and lists each item id once: a group's members come after
 * it, and a story's anchored items after the first text box showing that story. One ViewWalk keeps
 * its seen ids and stories across every Visit of a single ItemsInView call, and Take then hands
 * back the order.
 */
#include "model/ItemSearch.h"

#include <set>

namespace xthost::model {
namespace {

class ViewWalk {
 public:
  explicit ViewWalk(const Project& project) : project_(project) {}

  void Visit(std::int32_t id) {
    // A damaged project could hold an item twice; each is listed once.
    if (!seen_.insert(id).second) return;
    const Item* const item = project_.FindItem(id);
    // An id with no item is still marked seen but is not listed.
    if (!item) return;
    order_.push_back(id);
    for (const std::int32_t member : item->members) Visit(member);
    // The story is recorded even when FindStory finds none, so later boxes of its chain add
    // nothing.
    if (item->IsTextBox() && stories_.insert(item->story).second) {
      if (const Story* const story = project_.FindStory(item->story)) {
        for (const std::int32_t anchored : story->AnchoredItems()) Visit(anchored);
      }
    }
  }
  // Moves the list out, leaving order_ empty afterwards.
  std::vector<std::int32_t> Take() { return std::move(order_); }

 private:
  const Project& project_;
  std::set<std::int32_t> seen_;
  std::set<std::int32_t> stories_;
  std::vector<std::int32_t> order_;
};

}  // namespace

std::vector<std::int32_t> ItemsInView(const Project& project, std::size_t layout, bool masterPages) {
  // A layout index past the end gives an empty list.
  if (layout >= project.layouts.size()) return {};
  const Layout& shown = project.layouts[layout];
  ViewWalk walk(project);
  for (const Spread& spread : masterPages ? shown.masterSpreads : shown.spreads) {
    for (const std::int32_t item : spread.items) walk.Visit(item);
  }
  return walk.Take();
}

}  // namespace xthost::model
