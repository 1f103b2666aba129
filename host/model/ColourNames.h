// The naming rule of RGB colours: a colour named "RGB_RRGGBB" (six hex
// digits) has exactly those components, so that a colour can be made again
// from its name alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace xthost::model {

// The red, green and blue components a name gives, or nothing for a name of
// another form.
inline std::optional<std::array<std::int32_t, 3>> RgbOfColourName(std::string_view name) {
  if (name.size() != 10 || name.substr(0, 4) != "RGB_") return std::nullopt;
  std::array<std::int32_t, 3> rgb{};
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = name[4 + i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    rgb[i / 2] = rgb[i / 2] * 16 + digit;
  }
  return rgb;
}

}  // namespace xthost::model
