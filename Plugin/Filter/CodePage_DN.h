// Code pages and small shared values of the plug-in: the Windows and Mac code
// pages of a text by its Mac OS script code (and region), the text-with-validity
// value OptString, and the one-line helpers that the attribute code and the
// host wrappers share (host status pass-through, colour conversion, colour call).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Stands for "this script has no such code page".
inline constexpr std::uint32_t kNoCodePage = 65535;
// Stands for a Mac code page where a script has none of its own (UTF-16).
inline constexpr std::uint32_t kUnicodeCodePage = 1200;

struct CodePagePair {
  std::uint32_t windows = kNoCodePage;
  std::uint32_t mac = kNoCodePage;
  friend bool operator==(const CodePagePair&, const CodePagePair&) = default;
};

// Region code of "no region".
inline constexpr std::int16_t kNoRegion = -1;

CodePagePair ScriptCodePages(std::int16_t script, std::int16_t region);
CodePagePair RomanCodePages(std::int16_t region);
CodePagePair BalticCodePages(std::int16_t region);
std::uint32_t WindowsCodePageOfScript(std::int16_t script);
// 10000 (Mac Roman) for Mac text, else 1252 (Windows Latin-1).
std::uint32_t DefaultCodePage(bool mac);

// The fields of a host character format that decide its code pages: its font
// and the explicit script and region bytes (both 0 when the format carries none).
struct CharFormatScript {
  std::int16_t fontId = -1;
  std::uint8_t script = 0;
  std::uint8_t region = 0;
};

// The code pages of a character format, given the default code page and the
// script of its font as the font list knows it (negative when unknown).
CodePagePair FontCodePages(const CharFormatScript& format, std::uint32_t defaultCodePage, std::int16_t fontScript);

// A text that may be absent.
class OptString {
 public:
  OptString() = default;
  explicit OptString(std::string text) : text_(std::move(text)), invalid_(false) {}

  bool IsValid() const { return !invalid_; }
  // The text's length, or -1 when there is no text.
  long Length() const { return invalid_ ? -1 : static_cast<long>(text_.size()); }
  std::string Text() const { return text_; }

 private:
  std::string text_;
  bool invalid_ = true;
};

// Every host result passes through here, so that a debugger can stop on it;
// it reports nothing and hands the value back.
std::int32_t DebugCheck(std::int32_t hostResult);

struct RgbColor16 {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  friend bool operator==(const RgbColor16&, const RgbColor16&) = default;
};

// Widens a packed 8-bit colour (red in bits 16-23, green 8-15, blue 0-7) to
// 16 bits per channel, so that 255 becomes 65535.
RgbColor16 Rgb8To16(std::uint32_t packed);

// Calls the host's colour entry, which takes the caller's first argument in
// third place.
template <typename Result, typename A, typename B, typename C, typename D>
Result HostColorCall(Result (*entry)(B, C, A, D), A a, B b, C c, D d) {
  return entry(b, c, a, d);
}
