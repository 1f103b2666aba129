// Font table: the font list of a project. After a preparation the list handle
// holds {i16 count; i16 ids[count]} and the names handle the names as
// zero-terminated UTF-16 texts in the same order; NextFont walks that order.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi::xfue {

inline constexpr std::uint32_t kCode = FourCC("XFUE");

using PrepareFontList = Entry<kCode, 1, XTStatus (*)(std::int32_t project)>;
using GetFontListHandles = Entry<kCode, 2, XTStatus (*)(std::uint32_t* fontList, std::uint32_t* fontNames)>;
// The next font of the prepared list: its id and its name, cut to
// capacity - 1 characters and zero-terminated.
using NextFont = Entry<kCode, 3, XTStatus (*)(std::int16_t* fontId, char16_t* name, std::int32_t capacity)>;
// The id of the front project's font named by the host string: mode
// kFontExactName compares names exactly, kFontAnyCase without regard to
// letter case; *fontId is 0 when no font has the name.
using FindFontByName = Entry<kCode, 4, XTStatus (*)(std::uint32_t name, std::int32_t mode, std::int16_t* fontId)>;
inline constexpr std::int32_t kFontExactName = 1;
inline constexpr std::int32_t kFontAnyCase = 3;

}  // namespace xtapi::xfue
