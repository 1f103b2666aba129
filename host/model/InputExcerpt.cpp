/*
 * Renders arbitrary bytes as a short excerpt for messages. Well-formed UTF-8 characters are kept
 * unless they are a single control byte or DEL, and every other byte becomes a four-character \xNN
 * escape. Output stops before it would exceed kExcerptBytes and ends with "..." when the text was
 * cut. LineAndColumn turns a byte offset into a 1-based line and column.
 */
#include "model/InputExcerpt.h"

#include <algorithm>
#include <cstdio>

namespace xthost::model {
namespace {

// The length of the well-formed UTF-8 character at the start of `text`, 0
// when the bytes there are none.
std::size_t Utf8Length(std::string_view text) {
  // The caller must pass non-empty text; Excerpt only calls this with bytes left.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  // Truncated sequences and the overlong two-byte leads 0xC0 and 0xC1 count as malformed.
  if (length == 0 || length > text.size() || (length == 2 && lead < 0xC2)) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string Excerpt(std::string_view text) {
  std::string out;
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text.substr(i));
    const bool plain = length > 1 || (length == 1 && byte >= 0x20 && byte != 0x7F);
    const std::size_t shown = plain ? length : 4;  // "\xNN"
    // A character that does not fit ends the walk whole, so a multibyte character is never split;
    // the "..." is not counted.
    if (used + shown > kExcerptBytes) break;
    if (plain) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      char escaped[8];
      // An escape uses upper-case hex, so byte 0x1B shows as \x1B.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      ++i;
    }
    used += shown;
  }
  if (i < text.size()) out += "...";
  return out;
}

std::string QuotedExcerpt(std::string_view text) { return std::string("\"").append(Excerpt(text)).append("\""); }

std::string LineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace xthost::model
