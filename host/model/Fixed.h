// 16.16 fixed-point values (points), the way the host keeps box bounds, sizes
// and indents, and their text form in project files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace xthost::model {

using Fixed = std::int32_t;
inline constexpr Fixed kFixedOne = 0x10000;

constexpr Fixed FixedFromInt(std::int32_t points) { return points * kFixedOne; }
constexpr double FixedToPoints(Fixed value) { return static_cast<double>(value) / kFixedOne; }

// The fixed value nearest to a number of points; nothing outside the range.
std::optional<Fixed> FixedFromPoints(double points);

// The shortest decimal text that reads back as the same value ("10.1" for
// the value nearest to 10.1), so project files stay readable and stable.
std::string FixedText(Fixed value);

}  // namespace xthost::model
