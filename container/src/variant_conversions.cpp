// Conversions of a Variant between integers, reals and strings. Numbers are
// read as C's "%ld" and "%lf" read them (leading blanks, a sign, as many
// characters as form a number) and written as "%ld", "%lu" and "%lf" write.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "kvl/variant.h"
#include "platform/ole_codepage.h"

namespace kvl {

namespace {

// A wide string is narrowed into this many bytes, its NUL included, before
// it is parsed.
constexpr std::size_t kNarrowedNumberBytes = 32;

// The text of a char or wide array up to its first NUL, in 8 bits; nothing
// for other values and for wide text too long to be a number.
std::optional<std::string> NumberText(const Variant& value) {
  const auto* const bytes = static_cast<const char*>(value.ArrayData());
  if (value.Type() == VariantType::CharArray) {
    return std::string(bytes, strnlen(bytes, value.ArraySize()));
  }
  if (value.Type() != VariantType::WCharArray) return std::nullopt;
  const auto* const units = static_cast<const char16_t*>(value.ArrayData());
  std::u16string wide;
  for (std::uint32_t i = 0; i < value.ArraySize() / 2 && units[i] != 0; ++i) wide.push_back(units[i]);
  if (wide.size() + 1 > kNarrowedNumberBytes) return std::nullopt;
  if (wide.empty()) return std::string();
  std::string narrow(wide.size() + 1, '\0');
  const int written = WideCharToMultiByte(0, 0, wide.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()),
                                          nullptr, nullptr);
  if (written != static_cast<int>(narrow.size())) return std::nullopt;
  narrow.pop_back();
  return narrow;
}

// A 32-bit long, or nothing when the text holds no number or one out of
// range.
std::optional<std::int32_t> ParseLong(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<double> ParseDouble(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return value;
}

std::optional<std::u16string> Widen(const char* text, std::size_t length) {
  if (length == 0) return std::u16string();
  const std::string terminated(text, length);
  const int units = MultiByteToWideChar(0, 0, terminated.c_str(), -1, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(0, 0, terminated.c_str(), -1, wide.data(), units) != units) return std::nullopt;
  wide.pop_back();
  return wide;
}

// Digits, signs and points convert in any ANSI code page.
Variant StringOf(const std::string& text, bool narrow) {
  if (narrow) return Variant(text.c_str());
  return Variant(std::u16string(text.begin(), text.end()).c_str());
}

}  // namespace

bool Variant::ToInteger(Variant& result) const {
  if (Domain() == VariantDomain::Integer) {
    result = *this;
    return true;
  }
  const std::optional<std::string> text = NumberText(*this);
  if (!text) return false;
  const std::optional<std::int32_t> value = ParseLong(*text);
  if (!value) return false;
  result = *value;
  return true;
}

bool Variant::ToReal(Variant& result) const {
  if (Domain() == VariantDomain::Real) {
    result = *this;
    return true;
  }
  const std::optional<std::string> text = NumberText(*this);
  if (!text) return false;
  const std::optional<double> value = ParseDouble(*text);
  if (!value) return false;
  result = *value;
  return true;
}

bool Variant::ToString(Variant& result, bool narrow) const {
  // Room for the longest "%lf" of a double: 309 digits, sign, point and six
  // decimals.
  char text[400];
  switch (m_type) {
    case VariantType::Short:
    case VariantType::Long:
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(ExpandedInteger()));
      result = StringOf(text, narrow);
      return true;
    case VariantType::UShort:
    case VariantType::ULong:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(ExpandedInteger())));
      result = StringOf(text, narrow);
      return true;
    case VariantType::Float:
    case VariantType::Double:
      std::snprintf(text, sizeof text, "%lf", RealValue());
      result = StringOf(text, narrow);
      return true;
    case VariantType::CharArray: {
      if (narrow) {
        result = *this;
        return true;
      }
      const auto* const bytes = static_cast<const char*>(ArrayData());
      const std::optional<std::u16string> wide = Widen(bytes, strnlen(bytes, ArraySize()));
      if (!wide) return false;
      result = Variant(wide->c_str());
      return true;
    }
    case VariantType::WCharArray:
      if (narrow) return false;
      result = *this;
      return true;
    default: return false;
  }
}

}  // namespace kvl
