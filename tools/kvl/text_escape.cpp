/*
 * Turns UTF-16 units and 8-bit bytes into ASCII by putting a backslash before the backslash and
 * the quote, copying other printable ASCII, and writing hex escapes for everything else.
 */
#include "text_escape.h"

namespace kvltool {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool Printable(unsigned unit) { return unit >= 0x20 && unit < 0x7F; }

}  // namespace

void AppendUnit(std::string& out, char16_t unit, char also) {
  const unsigned value = unit;
  if (value == '\\' || value == '"') {
    out += '\\';
    out += static_cast<char>(value);
  } else if (Printable(value) && (also == 0 || value != static_cast<unsigned char>(also))) {
    out += static_cast<char>(value);
  } else {
    out += "\\u";
    // Shifts 12, 8, 4 and 0 always give four digits, e.g. 0xE9 gives "00E9".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  }
}

void AppendByte(std::string& out, unsigned char byte) {
  if (byte == '\\' || byte == '"') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (Printable(byte)) {
    out += static_cast<char>(byte);
  } else {
    out += "\\x";
    // The high nibble comes first, so 0xE9 gives "\xE9".
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

void AppendText(std::string& out, std::u16string_view text, char also) {
  for (const char16_t unit : text) AppendUnit(out, unit, also);
}

}  // namespace kvltool
