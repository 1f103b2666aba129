#include "element.h"

namespace xtplatform::ole {

Element::~Element() {
  std::vector<std::shared_ptr<Element>> pending;
  for (auto& [name, child] : children) pending.push_back(std::move(child));
  children.clear();
  while (!pending.empty()) {
    std::shared_ptr<Element> element = std::move(pending.back());
    pending.pop_back();
    // Only an element nobody else holds dies here; empty it first so that its
    // own destructor has nothing left to descend into.
    if (element.use_count() == 1) {
      for (auto& [name, child] : element->children) pending.push_back(std::move(child));
      element->children.clear();
    }
  }
}

}  // namespace xtplatform::ole
