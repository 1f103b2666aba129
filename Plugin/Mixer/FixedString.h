// Bounded strings the host's records embed: the capacity as a 32-bit word,
// then the characters, zero-terminated. A text must leave room for its
// terminator; one that does not fit is refused and nothing of it is stored.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

// Reports a text too long for a fixed string (the line names the kind):
// the failed-check box, or, in an unattended run, a log line instead.
void ReportFixedStringOverflow(int line);

inline constexpr int kFixedStringLine = 734;
inline constexpr int kFixedWideStringLine = 1461;

template <typename Char, std::uint32_t Capacity, int Line>
struct BasicFixedString {
  std::uint32_t capacity = Capacity;
  Char characters[Capacity + 1] = {};

  // False, changing nothing, when the text does not fit.
  bool Assign(std::basic_string_view<Char> text) {
    if (text.size() >= capacity || capacity > Capacity) {
      ReportFixedStringOverflow(Line);
      return false;
    }
    std::copy(text.begin(), text.end(), characters);
    characters[text.size()] = Char{};
    return true;
  }
  const Char* Data() const { return characters; }
  std::int32_t Length() const {
    std::int32_t length = 0;
    while (static_cast<std::uint32_t>(length) < Capacity && characters[length] != Char{}) ++length;
    return length;
  }
  std::basic_string_view<Char> View() const { return {characters, static_cast<std::size_t>(Length())}; }
};

template <std::uint32_t Capacity>
using FixedString = BasicFixedString<char, Capacity, kFixedStringLine>;
template <std::uint32_t Capacity>
using FixedWideString = BasicFixedString<char16_t, Capacity, kFixedWideStringLine>;
