// Module resources: the plug-in's dialogs, strings and other resources live in
// the plug-in as data; its module handle leads the host to them.
#pragma once

#include <cstdint>

#include "xtapi/xtapi.h"

namespace xtapi {

struct XTResource {
  std::uint32_t type;  // a four-character code ('DLOG', 'STR ', ...)
  std::int32_t id;
  const void* data;
  std::uint32_t size;  // bytes at data
};

struct XTModule {
  std::uint32_t magic;  // kModuleMagic
  const XTResource* resources;
  std::uint32_t resourceCount;
};
inline constexpr std::uint32_t kModuleMagic = 0x584D4F44;  // "XMOD"

using XTModuleHandle = const XTModule*;

// ---- dialog resources -------------------------------------------------------
// A 'DLOG' resource's data is one XTDialogTemplate (size: sizeof of it).
inline constexpr std::uint32_t kDialogResource = FourCC("DLOG");

enum XTDialogItemKind : std::uint32_t {
  kItemStaticText = 1,
  kItemButton = 2,
  kItemCheckBox = 3,
  kItemControl = 4,   // a control of the window class `controlClass`
  kItemEditText = 5,  // a text field the user types into
};

// A static text that no call addresses.
inline constexpr std::int32_t kUnnamedItem = -1;
// The window class of progress controls.
inline constexpr char16_t kProgressControlClass[] = u"msctls_progress32";

struct XTDialogItem {
  std::int32_t id;
  std::uint32_t kind;            // XTDialogItemKind
  const char16_t* text;          // zero-terminated; null for none
  const char16_t* controlClass;  // kItemControl only
};

struct XTDialogTemplate {
  const char16_t* title;  // zero-terminated; null for none
  const XTDialogItem* items;
  std::uint32_t itemCount;
};
// More items than this is a damaged template.
inline constexpr std::uint32_t kMaxDialogItems = 64;

}  // namespace xtapi
