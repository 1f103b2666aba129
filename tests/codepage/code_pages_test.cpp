#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Filter/CodePage_DN.h"
#include "XTension/DebugReport.h"

namespace {

struct ScriptCase {
  std::int16_t script;
  std::int16_t region;
  CodePagePair expected;
};

TEST(CodePages, ScriptsAndRegions) {
  const ScriptCase cases[] = {
      // Roman goes by region.
      {0, kNoRegion, {1252, 10000}},
      {0, 0, {1252, 10000}},
      {0, 21, {1252, 10079}},
      {0, 47, {1252, 10079}},
      {0, 24, {1254, 10081}},
      {0, 25, {1250, 10082}},
      // Central European Roman becomes Baltic in the Baltic states.
      {29, 41, {1257, 10029}},
      {29, 44, {1257, 10029}},
      {29, 45, {1257, 10029}},
      {29, 0, {1250, 10029}},
      {29, kNoRegion, {1250, 10029}},
      // Other scripts take their row whatever the region.
      {1, kNoRegion, {932, 10001}},
      {2, 24, {950, 950}},
      {3, kNoRegion, {949, 10003}},
      {4, kNoRegion, {1256, 10004}},
      {5, kNoRegion, {1255, 10005}},
      {6, kNoRegion, {1253, 10006}},
      {7, 24, {1251, 10007}},
      {8, kNoRegion, {5, 5}},
      {21, kNoRegion, {874, 10021}},
      {25, kNoRegion, {936, 10008}},
      {30, kNoRegion, {1258, kUnicodeCodePage}},
      // No code page of either kind.
      {13, kNoRegion, {kNoCodePage, kNoCodePage}},
      {26, kNoRegion, {kNoCodePage, kNoCodePage}},
      {28, kNoRegion, {kNoCodePage, kNoCodePage}},
      // Outside the table.
      {32, kNoRegion, {kNoCodePage, kNoCodePage}},
      {40, kNoRegion, {kNoCodePage, kNoCodePage}},
      {-1, kNoRegion, {kNoCodePage, kNoCodePage}},
  };
  for (const ScriptCase& c : cases) {
    const CodePagePair pages = ScriptCodePages(c.script, c.region);
    EXPECT_EQ(pages.windows, c.expected.windows) << "script " << c.script << " region " << c.region;
    EXPECT_EQ(pages.mac, c.expected.mac) << "script " << c.script << " region " << c.region;
  }
  // Scripts with a Mac code page only, which stands in as UTF-16.
  for (const std::int16_t script : {9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 27, 31}) {
    EXPECT_EQ(ScriptCodePages(script, 21), (CodePagePair{kNoCodePage, kUnicodeCodePage})) << "script " << script;
  }
}

TEST(CodePages, WindowsCodePageAndDefault) {
  EXPECT_EQ(WindowsCodePageOfScript(1), 932u);
  EXPECT_EQ(WindowsCodePageOfScript(0), 1252u);
  EXPECT_EQ(WindowsCodePageOfScript(29), 1250u);
  EXPECT_EQ(DefaultCodePage(true), 10000u);
  EXPECT_EQ(DefaultCodePage(false), 1252u);
}

struct FontCase {
  CharFormatScript format;
  std::int16_t fontScript;
  CodePagePair expected;
};

TEST(CodePages, FontCodePages) {
  constexpr std::uint32_t kDefault = 1252;
  const FontCase cases[] = {
      // An explicit script or region wins over the font's script.
      {{5, 1, 0}, 7, {932, 10001}},
      {{5, 0, 24}, 7, {1254, 10081}},
      {{-1, 29, 44}, 0, {1257, 10029}},
      // No font, a Roman font or a font without script of its own: the default.
      {{-1, 0, 0}, 7, {kDefault, kDefault}},
      {{5, 0, 0}, 0, {kDefault, kDefault}},
      {{5, 0, 0}, 32, {kDefault, kDefault}},
      // Otherwise the font's script, without region.
      {{5, 0, 0}, 7, {1251, 10007}},
      {{5, 0, 0}, 29, {1250, 10029}},
      {{5, 0, 0}, 33, {kNoCodePage, kNoCodePage}},
      // A font whose script is unknown is tolerated.
      {{5, 0, 0}, -1, {kNoCodePage, kNoCodePage}},
      {{5, 1, 0}, -1, {932, 10001}},
      {{-1, 0, 0}, -1, {kDefault, kDefault}},
  };
  std::vector<std::string> reports;
  const DebugTraceSink previous =
      SetDebugTraceSink([&reports](const DebugReport& report) { reports.push_back(report.text); });
  for (const FontCase& c : cases) {
    reports.clear();
    const CodePagePair pages = FontCodePages(c.format, kDefault, c.fontScript);
    EXPECT_EQ(pages, c.expected) << "font " << c.format.fontId << " script " << int(c.format.script) << " region "
                                 << int(c.format.region) << " font script " << c.fontScript;
    // A font that the font list knows without a script is reported, and the
    // caller goes on.
    const bool unknownScript = c.format.fontId >= 0 && c.fontScript < 0;
    EXPECT_EQ(reports, unknownScript ? std::vector<std::string>{"\n QuarkInternalError line CodePage_DN 319"}
                                     : std::vector<std::string>{})
        << "font " << c.format.fontId << " font script " << c.fontScript;
  }
  SetDebugTraceSink(previous);
}

TEST(OptString, ValidityAndLength) {
  const OptString missing;
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.Length(), -1);
  const OptString empty("");
  EXPECT_TRUE(empty.IsValid());
  EXPECT_EQ(empty.Length(), 0);
  const OptString text("abc");
  EXPECT_EQ(text.Length(), 3);
  EXPECT_EQ(text.Text(), "abc");
}

TEST(SmallHelpers, Rgb8To16WidensEachChannel) {
  EXPECT_EQ(Rgb8To16(0xFF8000), (RgbColor16{65535, 128 * 257, 0}));
  EXPECT_EQ(Rgb8To16(0x00FF01), (RgbColor16{0, 65535, 257}));
  // Bits above the three channels are ignored.
  EXPECT_EQ(Rgb8To16(0xAB000000), (RgbColor16{0, 0, 0}));
}

std::int32_t RecordColourCall(std::int32_t first, std::int32_t second, std::int32_t third, std::int32_t fourth) {
  return first * 1000 + second * 100 + third * 10 + fourth;
}

TEST(SmallHelpers, HostColorCallReordersAndDebugCheckPassesThrough) {
  EXPECT_EQ(HostColorCall(&RecordColourCall, 1, 2, 3, 4), 2314);
  EXPECT_EQ(DebugCheck(-39), -39);
  EXPECT_EQ(DebugCheck(0), 0);
}

}  // namespace
