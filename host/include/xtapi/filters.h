// Filter table: the host's text export filters. A filter writes what it
// exports to a file or, asked so, to the output hook, chunk by chunk.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

#pragma pack(push, 1)
struct XTFilterRec {
  std::uint32_t id;    // 0 before the walk
  std::uint32_t kind;  // what the filter exports (TypeCode("TEXT"))
  char16_t name[32];   // zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(XTFilterRec) == 72, "the filter record is 72 bytes");

// Takes `*count` bytes of output; a non-zero answer stops the export.
using XTOutputHook = XTStatus (*)(const void* bytes, std::int32_t* count);

// Export options: the output goes to the hook (not the file object), and
// what is exported is the story of the box.
inline constexpr std::uint32_t kExportToHook = 0x40000000;
inline constexpr std::uint32_t kExportStoryOfBox = 0x00000002;
// The walk has no further filter.
inline constexpr XTStatus kNoMoreFilters = -1;

namespace xtfe {
inline constexpr std::uint32_t kCode = FourCC("XTFE");
using FirstFilter = Entry<kCode, 1, XTStatus (*)(XTFilterRec* filter)>;
using NextFilter = Entry<kCode, 2, XTStatus (*)(XTFilterRec* filter)>;
// Installs the hook (null: none) and gives the one it replaces.
using SetOutputHook = Entry<kCode, 3, XTStatus (*)(XTOutputHook hook, XTOutputHook* previous)>;
// Exports the story of `box` through the filter in the encoding named by the
// host string ("Windows Latin (Windows-1252)", "Unicode (UTF-8)").
using ExportText = Entry<kCode, 4,
                         XTStatus (*)(const XTFilterRec* filter, std::uint32_t options, std::int32_t box,
                                      std::uint32_t encodingString, std::uint32_t fileObject)>;
}  // namespace xtfe

}  // namespace xtapi
