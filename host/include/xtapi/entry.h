// One typed entry of a host function table: the table's code, the entry's
// selector number and its function type. The host defines an entry from it,
// the plug-in fetches it by it, so both sides agree on the signature.
#pragma once

#include <cstdint>

#include "xtapi/xtapi.h"

namespace xtapi {

template <std::uint32_t TableCode, int Index, typename Function>
struct Entry {
  static constexpr std::uint32_t kTable = TableCode;
  static constexpr int kIndex = Index;
  using Fn = Function;
};

}  // namespace xtapi
