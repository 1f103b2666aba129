/*
 * Keeps answers about one project, each stamped with the count it was made at and made again once
 * that count moves: the lines of each text chain follow the edits count the caller passes, the map
 * of previous boxes follows the structure count, and each view's item-data index follows both the
 * structure and the item-data counts. DataChanged keeps an index in step with single data changes,
 * but only an index that saw every change before.
 */
#include "model/ProjectCache.h"

#include "model/ItemSearch.h"

namespace xthost::model {

void ProjectCache::Renew(std::uint64_t edits) {
  // Any other count drops the lines, the boxes' places in them and the page index together, since
  // laidBoxes_ points into chains_.
  if (edits == stamp_) return;
  stamp_ = edits;
  chains_.clear();
  laidBoxes_.clear();
  places_ = PlaceIndex{};
}

void ProjectCache::BuildPrevious(const Project& project) {
  // previousBuilt_ tells a map made at structure count 0 apart from none made yet.
  if (previousBuilt_ && previousStamp_ == project.structure.value) return;
  previous_ = PreviousBoxes(project);
  previousBuilt_ = true;
  previousStamp_ = project.structure.value;
}

std::int32_t ProjectCache::PreviousInChain(const Project& project, std::int32_t box) {
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return 0;
  BuildPrevious(project);
  const auto found = previous_.find(box);
  return found == previous_.end() ? 0 : found->second;
}

const std::vector<BoxLines>& ProjectCache::ChainLines(const Project& project, std::int32_t box, std::uint64_t edits) {
  static const std::vector<BoxLines> kNone;
  Renew(edits);
  const auto laid = laidBoxes_.find(box);
  if (laid != laidBoxes_.end()) return chains_.at(laid->second.first);
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return kNone;
  BuildPrevious(project);
  const std::vector<std::int32_t> chain = ChainOf(project, box, previous_);
  if (chain.empty()) return kNone;
  // The whole chain is laid out and each of its boxes recorded, so asking later for another box of
  // it lays nothing out again.
  std::vector<BoxLines>& lines = chains_[chain.front()] = LayOutChain(project, chain, &places_);
  for (std::size_t k = 0; k < lines.size(); ++k) laidBoxes_[lines[k].box] = {chain.front(), k};
  return lines;
}

const BoxLines* ProjectCache::LinesOfBox(const Project& project, std::int32_t box, std::uint64_t edits) {
  ChainLines(project, box, edits);
  const auto laid = laidBoxes_.find(box);
  if (laid == laidBoxes_.end()) return nullptr;
  return &chains_.at(laid->second.first).at(laid->second.index);
}

std::int32_t ProjectCache::FindByData(const Project& project, std::size_t layout, bool masterPages, std::uint32_t tag,
                                      const std::vector<std::uint8_t>& bytes) {
  ViewIndex& view = views_[{layout, masterPages}];
  if (view.order.empty() || view.stamp != project.structure.value || view.dataStamp != project.dataEdits.value) {
    view = ViewIndex{};
    view.stamp = project.structure.value;
    view.dataStamp = project.dataEdits.value;
    view.order = ItemsInView(project, layout, masterPages);
    for (std::size_t k = 0; k < view.order.size(); ++k) {
      view.positionOf.emplace(view.order[k], k);
      const Item* const item = project.FindItem(view.order[k]);
      if (!item) continue;
      for (const auto& [dataTag, data] : item->itemData) view.byData[{dataTag, data}].insert(k);
    }
  }
  const auto found = view.byData.find({tag, bytes});
  if (found == view.byData.end() || found->second.empty()) return 0;
  // Positions in a set ascend: the first is the earliest item of the view.
  return view.order[*found->second.begin()];
}

void ProjectCache::DataChanged(const Project& project, std::int32_t item, std::uint32_t tag,
                               const std::vector<std::uint8_t>* before, const std::vector<std::uint8_t>* after) {
  for (auto& [key, view] : views_) {
    // Only a view one behind saw every earlier change: after the change that makes the count 5, a
    // view at 4 moves to 5, while one at 3 stays behind and is made again at its next search.
    if (view.dataStamp + 1 != project.dataEdits.value) continue;
    view.dataStamp = project.dataEdits.value;
    const auto position = view.positionOf.find(item);
    if (position == view.positionOf.end()) continue;
    if (before) {
      const auto entry = view.byData.find({tag, *before});
      if (entry != view.byData.end()) {
        entry->second.erase(position->second);
        if (entry->second.empty()) view.byData.erase(entry);
      }
    }
    if (after) view.byData[{tag, *after}].insert(position->second);
  }
}

}  // namespace xthost::model
