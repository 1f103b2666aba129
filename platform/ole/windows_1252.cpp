/*
 * Converts between Windows-1252 bytes and UTF-16 units. Only bytes 0x80..0x9F go through the
 * table; every other value maps to itself in both directions.
 */
#include "windows_1252.h"

#include <array>

namespace xtplatform::ole {
namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t FromWindows1252(unsigned char byte) {
  // Outside the table range the byte is widened unchanged, so 0xA9 gives 0x00A9.
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

std::optional<unsigned char> ToWindows1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
  // The remaining units are looked up by a scan of the 32 entries; a match at index i gives the
  // byte 0x80 + i.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace xtplatform::ole
