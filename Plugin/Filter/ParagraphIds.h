// The paragraph ids an export action has met, to tell an id's first
// appearance from a repeat. Ids mostly come in rising order: those are kept
// in one sorted run without a node each, and only ids that come below the
// highest met go to a set of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class ParagraphIds {
 public:
  // Keeps the id; true when it was not held before.
  bool Add(std::int32_t id) {
    // Every id of the set lies below the run's last.
    if (mRising.empty() || id > mRising.back()) {
      mRising.push_back(id);
      return true;
    }
    if (std::binary_search(mRising.begin(), mRising.end(), id)) return false;
    return mBelow.insert(id).second;
  }
  // How many ids are held.
  std::size_t size() const { return mRising.size() + mBelow.size(); }

 private:
  std::vector<std::int32_t> mRising;
  std::set<std::int32_t> mBelow;
};
