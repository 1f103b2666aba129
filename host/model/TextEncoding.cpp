/*
 * Converts text between UTF-16, Windows-1252 and UTF-8. A 32-entry table maps the bytes 0x80 to
 * 0x9F in both directions; every other Windows-1252 byte equals its code point. AppendUtf8 encodes
 * one code point. EncodeUtf8 walks UTF-16, pairing surrogates, and serves both the strict and the
 * lossy UTF-16 to UTF-8 conversions. Utf8ToUtf16 validates and decodes UTF-8, rejecting the whole
 * input at its first malformed sequence.
 */
#include "model/TextEncoding.h"

#include <array>
#include <cstdint>

namespace xthost::model {
namespace {

// Windows-1252 bytes 0x80-0x9F; 0 marks the five bytes the code page leaves
// undefined (they map to the C1 control of the same value).
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t FromWindows1252(unsigned char byte) {
  // The five undefined bytes decode to the C1 control of the same value, since their table entry
  // is 0.
  if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) return kHighControls[byte - 0x80];
  return byte;
}

std::optional<unsigned char> ToWindows1252(char16_t c) {
  // ASCII and U+00A0 to U+00FF are the same byte in Windows-1252.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    // A zero entry stands for its own C1 control, so every byte decoded by FromWindows1252 encodes
    // back to the same byte.
    const char16_t mapped = kHighControls[i] != 0 ? kHighControls[i] : static_cast<char16_t>(0x80 + i);
    if (mapped == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned char> Windows1252Byte(char16_t c) { return ToWindows1252(c); }

// The code point's range picks 1 to 4 bytes. For example, U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80
// | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes UTF-16; `bad` stands for an unpaired surrogate, or stops the walk
// (answering false) when it is 0.
bool EncodeUtf8(std::u16string_view text, std::string& out, char32_t bad) {
  // Reserves one byte per UTF-16 unit, the least the output can take.
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // On failure, out keeps what was appended before the bad unit.
      if (bad == 0) return false;
      AppendUtf8(out, bad);
    } else {
      AppendUtf8(out, c);
    }
  }
  return true;
}

}  // namespace

std::u16string Windows1252ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) text.push_back(FromWindows1252(static_cast<unsigned char>(byte)));
  return text;
}

std::string Utf16ToWindows1252(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Unmappable characters become '?', so the output always has one byte per UTF-16 unit.
  for (const char16_t c : text) bytes.push_back(static_cast<char>(ToWindows1252(c).value_or('?')));
  return bytes;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3;
      c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // Rejects a sequence cut short by the end of the input before any continuation byte is read.
    if (bytes.size() - i - 1 < static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    // Code points above the BMP are split into a high and low surrogate, the inverse of the
    // pairing in EncodeUtf8.
    if (c >= 0x10000) {
      text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return text;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // A bad value of 0 makes any unpaired surrogate fail the whole conversion.
  if (!EncodeUtf8(text, out, 0)) return std::nullopt;
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  std::string out;
  EncodeUtf8(text, out, 0xFFFD);
  return out;
}

}  // namespace xthost::model
