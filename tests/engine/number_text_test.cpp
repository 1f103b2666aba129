// Numbers as the export writes and reads them: decimal text made on the
// stack, and a paragraph marker's number read as the C library reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Filter/NumberText.h"

namespace {

TEST(NumberText, WritesDecimalText) {
  for (const std::int64_t value : {0LL, 7LL, -1LL, 2147483647LL, -9223372036854775807LL - 1}) {
    const std::string expected = std::to_string(value);
    const NumberText text(value);
    EXPECT_EQ(std::u16string(text.View()), std::u16string(expected.begin(), expected.end())) << value;
    EXPECT_EQ(text.c_str()[expected.size()], u'\0');
  }
}

// Marker texts of up to eight characters read as strtol reads them.
TEST(NumberText, LeadingDecimalReadsWhatStrtolReads) {
  for (const char* text : {"      42", "       7", "-1", "+12", " \t\n\v\f\r5x", "12345678", "007", "4 2", "  -0",
                           "", "   ", "-", "+", "- 1", "x1", "\x80" "1", "9\x00" "1", "--1", "+-1"}) {
    char* end = nullptr;
    const long expected = std::strtol(text, &end, 10);
    std::int32_t value = -99;
    EXPECT_EQ(LeadingDecimal(text, value), end != text) << '"' << text << '"';
    EXPECT_EQ(value, end != text ? expected : -99) << '"' << text << '"';
  }
}

}  // namespace
