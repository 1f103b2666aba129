// Internal to the compound-file layer: copying an element with everything
// below it into a storage, within a file or from one file to another.
#pragma once

#include <string>

#include "document.h"

namespace xtplatform::ole {

// Copies `source` (of `from`) into the storage `target` (of `to`, which must
// be writable) as `name`, which must be free there, and `target` must not lie
// inside `source`. On failure nothing of the copy is left behind.
HRESULT CopyElement(Document& from, Element& source, Document& to, Element& target, const std::u16string& name);

}  // namespace xtplatform::ole
