#include "model/ProjectCache.h"

#include <unordered_set>

#include "model/ItemSearch.h"

namespace xthost::model {

void ProjectCache::Renew(std::uint64_t edits) {
  if (edits == stamp_) return;
  stamp_ = edits;
  previousBuilt_ = false;
  previous_.clear();
  chains_.clear();
  laidBoxes_.clear();
}

void ProjectCache::BuildPrevious(const Project& project) {
  if (previousBuilt_) return;
  previous_.clear();
  for (const auto& [id, item] : project.items) {
    // A damaged project could name one box as the next of two; the first
    // in id order counts, as a search in id order finds it.
    if (item.IsTextBox() && item.next != 0) previous_.emplace(item.next, id);
  }
  previousBuilt_ = true;
}

std::int32_t ProjectCache::PreviousInChain(const Project& project, std::int32_t box, std::uint64_t edits) {
  Renew(edits);
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return 0;
  BuildPrevious(project);
  const auto found = previous_.find(box);
  return found == previous_.end() ? 0 : found->second;
}

// From the chain's first box to its end; loops end it.
std::vector<std::int32_t> ProjectCache::ChainFrom(const Project& project, std::int32_t box) {
  BuildPrevious(project);
  std::unordered_set<std::int32_t> seen{box};
  std::int32_t first = box;
  for (auto before = previous_.find(first); before != previous_.end(); before = previous_.find(first)) {
    if (!seen.insert(before->second).second) break;
    first = before->second;
  }
  std::vector<std::int32_t> chain;
  seen.clear();
  for (std::int32_t at = first; at != 0 && seen.insert(at).second;) {
    const Item* const item = project.FindItem(at);
    if (!item || !item->IsTextBox()) break;
    chain.push_back(at);
    at = item->next;
  }
  return chain;
}

const std::vector<BoxLines>& ProjectCache::ChainLines(const Project& project, std::int32_t box, std::uint64_t edits) {
  static const std::vector<BoxLines> kNone;
  Renew(edits);
  const auto laid = laidBoxes_.find(box);
  if (laid != laidBoxes_.end()) return chains_.at(laid->second.first);
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return kNone;
  const std::vector<std::int32_t> chain = ChainFrom(project, box);
  if (chain.empty()) return kNone;
  std::vector<BoxLines>& lines = chains_[chain.front()] = LayOutChain(project, chain);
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
                                      const std::vector<std::uint8_t>& bytes, std::uint64_t edits) {
  ViewIndex& view = views_[{layout, masterPages}];
  if (view.order.empty() || view.stamp != edits) {
    view = ViewIndex{};
    view.stamp = edits;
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
  return view.order[*found->second.begin()];
}

void ProjectCache::DataChanged(std::int32_t item, std::uint32_t tag, const std::vector<std::uint8_t>* before,
                               const std::vector<std::uint8_t>* after) {
  for (auto& [key, view] : views_) {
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
