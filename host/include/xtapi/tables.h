// Typed entries of the host function tables the plug-in calls. Entry numbers
// are those of the selector lists (1..N in declaration order); every other
// entry of a requested table is a stub that answers kNotAvailable.
#pragma once

#include "xtapi/xtapi.h"
#include "xtapi/resources.h"

namespace xtapi {

// Entry `index` of a bound table in its typed form, or null when the table
// was not bound or is shorter.
template <typename Fn>
Fn TableEntry(XTTable table, int index) {
  return table ? reinterpret_cast<Fn>(table[index]) : nullptr;
}

// Application table.
namespace xaqf {
inline constexpr std::uint32_t kCode = FourCC("XAQF");
inline constexpr int kQuit = 15;  // asks the host to quit
using QuitFn = XTStatus (*)();
}  // namespace xaqf

// Resource table.
namespace xrne {
inline constexpr std::uint32_t kCode = FourCC("XRNE");
inline constexpr int kOpenResources = 1;
inline constexpr int kCloseResources = 2;
using OpenResourcesFn = XTStatus (*)(XTModuleHandle module, std::uint32_t mode, std::uint32_t* resourceHandle);
using CloseResourcesFn = XTStatus (*)(std::uint32_t resourceHandle);
}  // namespace xrne

}  // namespace xtapi
