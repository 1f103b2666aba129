// 16.16 values in their text form, and the host's text encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/Fixed.h"
#include "model/TextEncoding.h"

namespace {

using namespace xthost::model;

// FixedText gives the shortest text that reads back, through strtod and FixedFromPoints, as the
// very same Fixed. A value too small to round to a nonzero unit, such as -0.000001, becomes "0"
// without a minus sign.
TEST(Fixed, ShortestTextReadsBackAsTheSameValue) {
  struct Case {
    double points;
    const char* text;
  };
  const Case cases[] = {{12, "12"},
                        {10.1, "10.1"},
                        {-3.5, "-3.5"},
                        {595.28, "595.28"},
                        {0.00002, "0.00002"},
                        {-0.000001, "0"},
                        {32767.99998, "32767.99998"}};
  for (const Case& c : cases) {
    const std::optional<Fixed> value = FixedFromPoints(c.points);
    ASSERT_TRUE(value) << c.points;
    EXPECT_EQ(FixedText(*value), c.text);
    EXPECT_EQ(FixedFromPoints(std::strtod(FixedText(*value).c_str(), nullptr)), value);
  }
  // Every value of a sweep across the range survives its text.
  for (std::int64_t raw = std::numeric_limits<Fixed>::min(); raw <= std::numeric_limits<Fixed>::max();
       raw += 7919 * 13) {
    const auto value = static_cast<Fixed>(raw);
    ASSERT_EQ(FixedFromPoints(std::strtod(FixedText(value).c_str(), nullptr)), value) << raw;
  }
  // 32768 points lies beyond the 16.16 range, so no value is made. NaN likewise makes none.
  EXPECT_FALSE(FixedFromPoints(32768.0));
  EXPECT_FALSE(FixedFromPoints(std::nan("")));
}

TEST(TextEncoding, Windows1252) {
  EXPECT_EQ(Windows1252ToUtf16("A\x80\x81\x9F\xE9\xFF"), u"A\u20AC\u0081\u0178\u00E9\u00FF");
  EXPECT_EQ(Utf16ToWindows1252(u"A\u20AC\u0081\u0178\u00E9\u00FF"), "A\x80\x81\x9F\xE9\xFF");
  // Each character the code page lacks becomes one '?'.
  EXPECT_EQ(Utf16ToWindows1252(u"\u0416\u4E2D"), "??");  // not in the code page
  // All 256 single bytes round-trip, including those like 0x81 that map to the same code unit.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf16ToWindows1252(Windows1252ToUtf16(one)), one) << byte;
  }
}

TEST(TextEncoding, Utf8RefusesMalformedInput) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), std::u16string(u"a\u00E9\u20AC\U0001F600"));
  // Each malformed sequence makes the whole conversion fail instead of yielding partial text.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad)) << testing::PrintToString(std::string(bad));
  }
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), std::optional<std::string>("\xF0\x9F\x98\x80"));
  // A lone surrogate is refused by the strict conversion. The lossy one below puts a replacement
  // character in its place and keeps the text before it.
  EXPECT_FALSE(Utf16ToUtf8(std::u16string(1, u'\xD800')));
  EXPECT_EQ(Utf16ToUtf8Lossy(std::u16string(u"a") + u'\xDC00'), "a\xEF\xBF\xBD");
}

}  // namespace
