// Memory table: relocatable host memory handles (32-bit values, 0 = none).
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi::xmme {

inline constexpr std::uint32_t kCode = FourCC("XMME");

// A handle of `size` bytes (0 allowed); *handle is 0 when the host refuses.
using NewHandle = Entry<kCode, 1, XTStatus (*)(std::int32_t size, std::uint32_t* handle)>;
using DisposeHandle = Entry<kCode, 2, XTStatus (*)(std::uint32_t handle)>;
using GetHandleSize = Entry<kCode, 3, XTStatus (*)(std::uint32_t handle, std::int32_t* size)>;
// Keeps the first bytes; new bytes are zero.
using SetHandleSize = Entry<kCode, 4, XTStatus (*)(std::uint32_t handle, std::int32_t size)>;
// The handle's bytes, valid until it is resized or disposed; null for a bad
// handle.
using HandleData = Entry<kCode, 5, void* (*)(std::uint32_t handle)>;
// How many handles the host keeps and their bytes, in kilobytes rounded up.
using GetHandleStatistics = Entry<kCode, 6, XTStatus (*)(std::int32_t* handles, std::int32_t* kilobytes)>;

}  // namespace xtapi::xmme
