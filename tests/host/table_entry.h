// A host entry the way a plug-in binds it: a table built for the selector
// list 1..N, entry N taken in its typed form.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Host.h"
#include "xtapi/tables.h"

namespace host_tests {

template <typename E>
typename E::Fn TableEntryOf(xthost::Host& host) {
  std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
  for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(E::kIndex); ++k) list.push_back(k);
  const xtapi::XTTable table = host.Tables().Build(E::kTable, list.data(), static_cast<std::uint32_t>(list.size()));
  return xtapi::TableEntry<typename E::Fn>(table, E::kIndex);
}

}  // namespace host_tests
