/*
 * Maps a Mac OS script code to a pair of Windows and Mac code pages, using the region as well for
 * Roman and Central European. The pairs come from a table indexed by script, which a compile-time
 * check keeps aligned with its indices. FontCodePages prefers a format's explicit script and
 * region, then its font's script, and falls back to the caller's default. Also holds the host
 * result pass-through and the widening of 8-bit colour channels to 16 bits.
 */
#include "Filter/CodePage_DN.h"

#include <array>

#include "XTension/DebugReport.h"

namespace {

struct ScriptRow {
  std::int16_t script;
  CodePagePair pages;
};

constexpr std::int16_t kRomanScript = 0;
constexpr std::int16_t kCentralEuropeanScript = 29;
constexpr std::int16_t kScriptCount = 32;
// Font scripts that mean "no script of its own": the default code page stands.
constexpr std::int16_t kUndefinedFontScript = 32;

// Indexed by Mac OS script code. Row 0 is never read (Roman goes by region).
constexpr std::array<ScriptRow, kScriptCount> kScriptTable = {{
    {0, {0, 0}},
    {1, {932, 10001}},
    {2, {950, 950}},
    {3, {949, 10003}},
    {4, {1256, 10004}},
    {5, {1255, 10005}},
    {6, {1253, 10006}},
    {7, {1251, 10007}},
    {8, {5, 5}},
    {9, {kNoCodePage, kUnicodeCodePage}},
    {10, {kNoCodePage, kUnicodeCodePage}},
    {11, {kNoCodePage, kUnicodeCodePage}},
    {12, {kNoCodePage, kUnicodeCodePage}},
    {13, {kNoCodePage, kNoCodePage}},
    {14, {kNoCodePage, kUnicodeCodePage}},
    {15, {kNoCodePage, kUnicodeCodePage}},
    {16, {kNoCodePage, kUnicodeCodePage}},
    {17, {kNoCodePage, kUnicodeCodePage}},
    {18, {kNoCodePage, kUnicodeCodePage}},
    {19, {kNoCodePage, kUnicodeCodePage}},
    {20, {kNoCodePage, kUnicodeCodePage}},
    {21, {874, 10021}},
    {22, {kNoCodePage, kUnicodeCodePage}},
    {23, {kNoCodePage, kUnicodeCodePage}},
    {24, {kNoCodePage, kUnicodeCodePage}},
    {25, {936, 10008}},
    {26, {kNoCodePage, kNoCodePage}},
    {27, {kNoCodePage, kUnicodeCodePage}},
    {28, {kNoCodePage, kNoCodePage}},
    {29, {1250, 10029}},
    {30, {1258, kUnicodeCodePage}},
    {31, {kNoCodePage, kUnicodeCodePage}},
}};

constexpr bool RowsMatchTheirIndex() {
  for (std::int16_t i = 0; i < kScriptCount; ++i) {
    if (kScriptTable[i].script != i) return false;
  }
  return true;
}
// The table is indexed by script code; a misplaced row would give another
// script's code pages.
static_assert(RowsMatchTheirIndex());

const CodePagePair& RowOf(std::int16_t script) { return kScriptTable[static_cast<std::size_t>(script)].pages; }

}  // namespace

CodePagePair RomanCodePages(std::int16_t region) {
  switch (region) {
    case 21:  // Iceland
    case 47:  // Faroe Islands
      return {1252, 10079};
    case 24:  // Turkey
      return {1254, 10081};
    case 25:  // Croatia
      return {1250, 10082};
    default:
      return {1252, 10000};
  }
}

CodePagePair BalticCodePages(std::int16_t region) {
  const CodePagePair& centralEuropean = RowOf(kCentralEuropeanScript);
  switch (region) {
    case 41:  // Lithuania
    case 44:  // Estonia
    case 45:  // Latvia
      // Baltic regions keep the Central European Mac page but take Windows 1257, so region 44
      // gives {1257, 10029}.
      return {1257, centralEuropean.mac};
    default:
      return centralEuropean;
  }
}

CodePagePair ScriptCodePages(std::int16_t script, std::int16_t region) {
  // Out-of-range scripts, negative ones included, give {kNoCodePage, kNoCodePage} instead of
  // indexing past the table.
  if (script < 0 || script >= kScriptCount) return {kNoCodePage, kNoCodePage};
  if (script == kRomanScript) return RomanCodePages(region);
  if (script == kCentralEuropeanScript) return BalticCodePages(region);
  return RowOf(script);
}

std::uint32_t WindowsCodePageOfScript(std::int16_t script) { return ScriptCodePages(script, kNoRegion).windows; }

std::uint32_t DefaultCodePage(bool mac) { return mac ? 10000 : 1252; }

CodePagePair FontCodePages(const CharFormatScript& format, std::uint32_t defaultCodePage, std::int16_t fontScript) {
  // A real font with an unknown script is only reported here. If no explicit script or region
  // follows, the negative script reaches ScriptCodePages' range check and yields kNoCodePage on
  // both sides.
  if (format.fontId >= 0 && fontScript < 0) ReportInternalError("CodePage_DN", 319);
  // Either explicit byte wins: script 0 with region 24 is still Roman and gives the Turkish pair
  // {1254, 10081}.
  if (format.script != 0 || format.region != 0) return ScriptCodePages(format.script, format.region);
  // A format without a font, or one whose font script is Roman or undefined, uses the default on
  // both sides, for example {10000, 10000} when the caller passes the Mac default.
  if (format.fontId < 0 || fontScript == kRomanScript || fontScript == kUndefinedFontScript) {
    return {defaultCodePage, defaultCodePage};
  }
  return ScriptCodePages(fontScript, kNoRegion);
}

std::int32_t DebugCheck(std::int32_t hostResult) { return hostResult; }

RgbColor16 Rgb8To16(std::uint32_t packed) {
  // c * 257 is exactly c * 65535 / 255.
  const auto widen = [](std::uint32_t channel) { return static_cast<std::uint16_t>((channel & 0xFF) * 257); };
  // Each shift brings one channel's byte to the bottom and widen masks off the rest, so a channel
  // of 0x80 becomes 128 * 257 = 32896.
  return {widen(packed >> 16), widen(packed >> 8), widen(packed)};
}
