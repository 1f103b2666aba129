// Internal to the host's tables: what an edit of a master page's text does
// to the pages. Every text entry takes a MasterEdit before it changes a
// story and commits it once the change stands: the copies of the master
// text boxes that show the story follow the change, and from inside that
// same call the host tells the plug-ins, for each copy in page order, that
// a master item was copied (callback 0x1f5: source in word 2, copy in word
// 3) and, for copies of an automatic text box, that the copy was linked into
// the automatic text chain (callback 0x6a: the box in word 3).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Host.h"
#include "model/MasterItems.h"
#include "model/Workspace.h"

namespace xthost {

class MasterEdit {
 public:
  MasterEdit(Host& host, model::OpenProject& open, std::int32_t story);
  // After the change: renews the copies and sends the callbacks. The
  // project may change under the callbacks; nothing is held across them.
  void Commit();

 private:
  Host& host_;
  std::int32_t project_;
  std::vector<model::DerivedCopy> copies_;
};

}  // namespace xthost
