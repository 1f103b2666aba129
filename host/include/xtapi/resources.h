// Module resources: the plug-in's dialogs, strings and other resources live in
// the plug-in as data; its module handle leads the host to them.
#pragma once

#include <cstdint>

#include "xtapi/xtapi.h"

namespace xtapi {

struct XTResource {
  std::uint32_t type;   // a four-character code ('DLOG', 'STR ', ...)
  std::int32_t id;
  const void* data;
  std::uint32_t size;   // bytes at data
};

struct XTModule {
  std::uint32_t magic;  // kModuleMagic
  const XTResource* resources;
  std::uint32_t resourceCount;
};
inline constexpr std::uint32_t kModuleMagic = 0x584D4F44;  // "XMOD"

using XTModuleHandle = const XTModule*;

}  // namespace xtapi
