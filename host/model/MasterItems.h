// Master items and the copies derived from them. A page that uses a master
// page holds a copy of each of its items (Item::masterItem names the
// original). Copies of a master page's automatic text box show the
// document's running text, chained page by page; copies of its other text
// boxes show a story of their own that repeats the original's, until the
// copy's text is changed on its page.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Project.h"

namespace xthost::model {

struct DerivedCopy {
  std::int32_t master = 0;
  std::int32_t copy = 0;
  bool autotext = false;
  bool operator==(const DerivedCopy&) const = default;
};

// Taken before an edit of a story: the copies that follow the edit. For
// each master text box that shows the story, its copies in page order:
// every copy of an automatic text box, and those copies of other boxes
// whose story still equals the original's.
std::vector<DerivedCopy> CopiesFollowing(const Project& project, std::int32_t story);

// After the edit: gives a copy of an ordinary master text box the
// original's text again (a copy of an automatic text box keeps the running
// text). False, changing nothing, when the copy cannot take it: the original
// holds anchored items, or either box is gone.
bool Rederive(Project& project, const DerivedCopy& copy);

}  // namespace xthost::model
