// Internal to the compound-file layer: Windows-1252, the ANSI code page here.
#pragma once

#include <optional>

namespace xtplatform::ole {

// Every byte has a character; the five bytes the code page leaves undefined
// map to the C1 control of the same value, as Windows maps them.
char16_t FromWindows1252(unsigned char byte);

// The byte of a character, or nothing when the code page lacks it.
std::optional<unsigned char> ToWindows1252(char16_t unit);

}  // namespace xtplatform::ole
