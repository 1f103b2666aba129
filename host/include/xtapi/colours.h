// Colour table: the colours of a project, each with an id, a name, a colour
// model and its components; finding, creating, naming and setting colours.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

// Colour models, as the host reports them (four characters, lowest byte first).
inline constexpr std::uint32_t kColorModelRgb = 0x42475251;   // text "RGB"
inline constexpr std::uint32_t kColorModelCmyk = 0x4B4D4351;  // text "CMYK"

#pragma pack(push, 1)
struct XTRgb16 {
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};
// A colour's value in a model: RGB as three 16-bit channels (0-65535), CMYK
// as four percentages times 655.35.
struct XTColorSpec {
  std::uint32_t model;
  std::int32_t count;
  std::int32_t values[60];
};
#pragma pack(pop)
static_assert(sizeof(XTColorSpec) == 248, "a colour specification is 248 bytes");

// The room for the model text of GetColorReference.
inline constexpr std::int32_t kColorModelTextRoom = 256;
// The id a new colour is preset to before the host gives it one.
inline constexpr std::int16_t kNoColor = -4;

namespace xcmj {
inline constexpr std::uint32_t kCode = FourCC("XCMJ");
// The colour table of a project.
using GetColorTable = Entry<kCode, 1, XTStatus (*)(std::int32_t project, std::uint32_t* table)>;
// The model of a colour and its text ("RGB"), zero-terminated in `text`
// (kColorModelTextRoom bytes).
using GetColorReference =
    Entry<kCode, 2, XTStatus (*)(std::uint32_t table, std::int16_t color, std::uint32_t* model, char* text)>;
// The name as a new host string (the caller disposes it).
using GetColorName = Entry<kCode, 3, XTStatus (*)(std::uint32_t table, std::int16_t color, std::uint32_t* name)>;
// The colour of that name (the whole name, letter case counts); *color is
// kNoColor when there is none.
using FindColorByName = Entry<kCode, 4, XTStatus (*)(std::uint32_t table, std::uint32_t name, std::int16_t* color)>;
// A new colour (black RGB, no name yet).
using NewColor = Entry<kCode, 5, XTStatus (*)(std::uint32_t table, std::int16_t* color)>;
// kDuplicateFile when another colour has the name.
using SetColorName = Entry<kCode, 6, XTStatus (*)(std::uint32_t table, std::int16_t color, std::uint32_t name)>;
// An RGB value as a specification of `model` (kColorModelRgb only); `size`
// is the room of the specification.
using RgbToColorSpec =
    Entry<kCode, 7, XTStatus (*)(const XTRgb16* rgb, XTColorSpec* spec, std::uint32_t model, std::int32_t size)>;
using SetColorValue =
    Entry<kCode, 8,
          XTStatus (*)(std::uint32_t table, std::int16_t color, std::uint32_t model, const XTColorSpec* spec)>;
// Removes a colour that no text uses; kParamError for one in use or unknown.
using DeleteColor = Entry<kCode, 9, XTStatus (*)(std::uint32_t table, std::int16_t color)>;
}  // namespace xcmj

}  // namespace xtapi
