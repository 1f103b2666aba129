// Master items and the copies derived from them. A page that uses a master
// page holds a copy of each of its items (Item::masterItem names the
// original). A copy of a master text box shows a story of its own that
// repeats the original's until the copy's text is changed on its page: then
// it is no copy of the master's text any more. Copies of a master page's
// automatic text box mostly hold the document's running text, chained page
// by page: a story of their own, which edits of the master's text never
// reach.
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
// each master text box that shows the story, its copies in page order whose
// story still equals the original's (of an automatic text box or not).
std::vector<DerivedCopy> CopiesFollowing(const Project& project, std::int32_t story);

// After the edit: gives the copy the original's text again. False,
// changing nothing, when the copy cannot take it: the original holds
// anchored items, or either box is gone.
bool Rederive(Project& project, const DerivedCopy& copy);

}  // namespace xthost::model
