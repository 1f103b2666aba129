// Answers the host makes from a whole open project, kept until the project
// changes, so that a plug-in walking a large document asks in constant or
// logarithmic time: the laid-out lines of each text chain, the box before
// each box of a chain, and the items each view shows with an index of their
// item data. The lines follow Project::edits, every change of text, formats,
// geometry and structure; the chains and the views follow
// Project::structure alone, so that a plug-in writing story after story
// does not have them made again for each. Item data is no part of either:
// the data index follows each item-data change itself (Project::dataEdits
// tells whether it saw them all).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/LineLayout.h"
#include "model/Project.h"

namespace xthost::model {

class ProjectCache {
 public:
  // The lines of every box of the chain `box` belongs to, in chain order;
  // empty for an item that is no text box.
  const std::vector<BoxLines>& ChainLines(const Project& project, std::int32_t box, std::uint64_t edits);
  // The lines of the box alone; none for an item that is no text box.
  const BoxLines* LinesOfBox(const Project& project, std::int32_t box, std::uint64_t edits);
  // The box whose text flows into `box`; 0 for the first box of a chain.
  std::int32_t PreviousInChain(const Project& project, std::int32_t box);
  // The first item of the view (as ItemsInView orders it) that keeps exactly
  // `bytes` under `tag`; 0 for none.
  std::int32_t FindByData(const Project& project, std::size_t layout, bool masterPages, std::uint32_t tag,
                          const std::vector<std::uint8_t>& bytes);
  // After the item's data under `tag` changed from `before` to `after`
  // (either null for none) by the project's last item-data change. A view
  // that missed a change (one made on the model alone) is made again at its
  // next search.
  void DataChanged(const Project& project, std::int32_t item, std::uint32_t tag,
                   const std::vector<std::uint8_t>* before, const std::vector<std::uint8_t>* after);

 private:
  using DataKey = std::pair<std::uint32_t, std::vector<std::uint8_t>>;
  struct ViewIndex {
    std::uint64_t stamp = 0;                                   // the project's structure count when made
    std::uint64_t dataStamp = 0;                               // its item-data count the index is in step with
    std::unordered_map<std::int32_t, std::size_t> positionOf;  // place in the view's order
    std::map<DataKey, std::set<std::size_t>> byData;
    std::vector<std::int32_t> order;
  };

  // Drops the lines an older edit count made.
  void Renew(std::uint64_t edits);
  // Makes the map of previous boxes again when the structure moved.
  void BuildPrevious(const Project& project);

  std::uint64_t stamp_ = 0;
  bool previousBuilt_ = false;
  std::uint64_t previousStamp_ = 0;                                 // the structure count previous_ was made at
  std::unordered_map<std::int32_t, std::int32_t> previous_;         // box -> the box before it
  std::unordered_map<std::int32_t, std::vector<BoxLines>> chains_;  // first box -> lines
  PlaceIndex places_;                                               // for the page numbers of the chains
  struct Placement {
    std::int32_t first = 0;
    std::size_t index = 0;
  };
  std::unordered_map<std::int32_t, Placement> laidBoxes_;  // box -> its chain's lines
  std::map<std::pair<std::size_t, bool>, ViewIndex> views_;
};

}  // namespace xthost::model
