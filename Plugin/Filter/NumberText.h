// A number's decimal text in UTF-16, made on the stack: the export writes
// numbers as attribute values for every run and paragraph.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

class NumberText {
 public:
  explicit NumberText(std::int64_t value) {
    char digits[kRoom];
    const std::to_chars_result written = std::to_chars(digits, digits + kRoom, value);
    mLength = static_cast<std::size_t>(written.ptr - digits);
    std::copy(digits, written.ptr, mUnits);
    mUnits[mLength] = u'\0';
  }

  std::u16string_view View() const { return {mUnits, mLength}; }
  const char16_t* c_str() const { return mUnits; }

 private:
  // A sign and the 19 digits of the widest 64-bit number.
  static constexpr std::size_t kRoom = 20;
  char16_t mUnits[kRoom + 1];
  std::size_t mLength;
};

// The decimal number at the start of a NUL-terminated text as the C
// library's strtol reads it in base 10 (white space, a sign, digits), for
// texts short enough that it cannot overflow (at most nine digits); false
// when no digit follows.
inline bool LeadingDecimal(const char* text, std::int32_t& value) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return false;
  std::int32_t parsed = 0;
  for (; *text >= '0' && *text <= '9'; ++text) parsed = parsed * 10 + (*text - '0');
  value = negative ? -parsed : parsed;
  return true;
}
