/*
 * Converts 16.16 fixed values to and from points, and writes them as the shortest decimal that
 * reads back to the same value.
 */
#include "model/Fixed.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace xthost::model {

std::optional<Fixed> FixedFromPoints(double points) {
  if (!std::isfinite(points)) return std::nullopt;
  const double scaled = std::round(points * kFixedOne);
  // The range is checked on the double, before the cast could overflow: 10.1 points scale to
  // 661913.6 and round to 661914.
  if (scaled < std::numeric_limits<Fixed>::min() || scaled > std::numeric_limits<Fixed>::max()) return std::nullopt;
  return static_cast<Fixed>(scaled);
}

std::string FixedText(Fixed value) {
  // Five decimals always identify a 16.16 value (its step is about 0.0000153);
  // fewer are tried first so that 10.1 stays "10.1".
  char text[32];
  for (int digits = 0; digits <= 6; ++digits) {
    std::snprintf(text, sizeof text, "%.*f", digits, FixedToPoints(value));
    if (FixedFromPoints(std::strtod(text, nullptr)) == value) break;
  }
  std::string result = text;
  if (result.find('.') != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
  }
  if (result == "-0") result = "0";
  return result;
}

}  // namespace xthost::model
