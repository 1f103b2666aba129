// Character attributes set one at a time on a range of a story, the way the
// text suite's attribute call sets them (selectors of xtapi/text.h): colour,
// font, style bits, size, baseline shift, shade, horizontal scale, kerning,
// tracking, and a plug-in's text mark.
#pragma once

#include <cstdint>
#include <string>

#include "model/Project.h"

namespace xthost::model {

// Style bits that a character format can hold.
inline constexpr std::uint16_t kAllStyleBits = 0x1FFF;

// Sets the attribute on [start, end) of the story; false, changing nothing,
// for an unknown selector, a value the attribute cannot take or a range
// outside the text, with the reason in `why`. Style bits are turned off when
// every character of the range has them all, else on.
// The format with one attribute (not the mark) set; `styleOff` turns style
// bits off instead of on.
CharFormat WithAttribute(CharFormat format, std::int32_t selector, std::int32_t value, bool styleOff);

bool SetCharAttribute(Project& project, std::int32_t story, std::int32_t start, std::int32_t end, std::int32_t selector,
                      std::int32_t value, std::string& why);

}  // namespace xthost::model
