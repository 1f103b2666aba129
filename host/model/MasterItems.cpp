/*
 * Finds the page copies of a master text box that still repeat its story, and later gives such a
 * copy the master's text again. CopiesFollowing walks each layout's master spreads for text boxes
 * showing the story, then that layout's spreads, in spread order, for text boxes whose masterItem
 * names the master. It keeps those whose story equals the original by Story's ==. Call it before a
 * story is edited and Rederive on each result afterwards.
 */
#include "model/MasterItems.h"

namespace xthost::model {

std::vector<DerivedCopy> CopiesFollowing(const Project& project, std::int32_t story) {
  std::vector<DerivedCopy> copies;
  for (const Layout& layout : project.layouts) {
    for (const Spread& masterSpread : layout.masterSpreads) {
      for (const std::int32_t id : masterSpread.items) {
        const Item* const master = project.FindItem(id);
        if (!master || !master->IsTextBox() || master->story != story) continue;
        const Story* const original = project.FindStory(story);
        for (const Spread& spread : layout.spreads) {
          for (const std::int32_t on : spread.items) {
            const Item* const copy = project.FindItem(on);
            if (!copy || copy->masterItem != id || !copy->IsTextBox()) continue;
            const Story* const shown = project.FindStory(copy->story);
            // A copy whose story was changed on its page no longer compares equal and is left out.
            // So is one whose story cannot be found.
            if (shown && original && *shown == *original) {
              copies.push_back({id, on, master->autotext});
            }
          }
        }
      }
    }
  }
  return copies;
}

bool Rederive(Project& project, const DerivedCopy& copy) {
  const Item* const master = project.FindItem(copy.master);
  const Item* const derived = project.FindItem(copy.copy);
  if (!master || !derived || !master->IsTextBox() || !derived->IsTextBox()) return false;
  const Story* const original = project.FindStory(master->story);
  Story* const shown = project.FindStory(derived->story);
  // Anchored items stand in one story only.
  if (!original || !shown || !original->AnchoredItems().empty()) return false;
  // project.structure.Step() is called only when the copy's own story holds anchored items, before
  // the assignment replaces that story.
  if (!shown->AnchoredItems().empty()) project.structure.Step();
  *shown = *original;
  return true;
}

}  // namespace xthost::model
