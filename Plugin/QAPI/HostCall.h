// Internal to the plug-in's host wrappers: a host entry fetched by its typed
// description in the interface headers, checked at compile time against the
// selector list the plug-in binds, and a call that answers "not available"
// when the host left the entry unbound.
#pragma once

#include <cstdint>

#include "XTension/HostTables.h"
#include "xtapi/entry.h"

namespace qapi {

// The selector count the plug-in asks for a table; list-free tables hold every
// entry the host defines.
constexpr std::uint32_t SelectorCount(std::uint32_t code) {
  for (const host_tables::ListedTable& table : host_tables::kListedTables) {
    if (table.code == code) return table.selectors;
  }
  return 0xFFFFFFFF;
}

template <typename E>
typename E::Fn HostEntry() {
  static_assert(E::kIndex >= 1, "entry 0 is the selector list header");
  static_assert(static_cast<std::uint32_t>(E::kIndex) <= SelectorCount(E::kTable),
                "the plug-in's selector list for this table is shorter");
  return xtapi::TableEntry<typename E::Fn>(host_tables::Table<E::kTable>(), E::kIndex);
}

// Arguments are scalars and pointers, taken by value (a reference could not
// bind to a field of the host's packed records).
template <typename E, typename... Args>
xtapi::XTStatus HostCall(Args... args) {
  const typename E::Fn entry = HostEntry<E>();
  return entry ? entry(args...) : xtapi::kNotAvailable;
}

}  // namespace qapi
