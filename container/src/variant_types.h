// Internal to the container library: the table of the Variant's type codes,
// indexed by code. Serialised headers are checked against it, so only the
// codes below (and their element sizes) are ever read.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "kvl/variant.h"

namespace kvl::Variant_private {

// Values are kept and serialised in the order the stored format has.
static_assert(std::endian::native == std::endian::little, "the stored format is little-endian");

// What the table knows of a code. Code 0's base case holds no value: it
// writes and reads nothing.
struct Case {
  bool known = false;
  std::uint8_t elementSize = 0;
};

// The case of one element type, shared by its scalar and array codes: the
// size of each element written and read.
struct VariantCaseImpl : Case {
  constexpr explicit VariantCaseImpl(std::uint8_t size) : Case{true, size} {}
};

// The highest code is the unsigned long array's.
inline constexpr std::size_t kCaseCount = 0x47;

constexpr std::array<Case, kCaseCount> MakeCases() {
  std::array<Case, kCaseCount> cases{};
  cases[0] = {true, 0};
  const std::pair<VariantType, std::uint8_t> scalars[] = {
      {VariantType::Bool, 1},  {VariantType::Char, 1},   {VariantType::WChar, 2},
      {VariantType::Short, 2}, {VariantType::Long, 4},   {VariantType::UShort, 2},
      {VariantType::ULong, 4}, {VariantType::Float, 4},  {VariantType::Double, 8}};
  for (const auto& [type, size] : scalars) {
    const auto code = static_cast<std::size_t>(type);
    cases[code] = VariantCaseImpl(size);
    cases[code | 0x4] = VariantCaseImpl(size);
  }
  return cases;
}

inline constexpr std::array<Case, kCaseCount> kCases = MakeCases();

// The table entry of a code; null when the code names no type.
constexpr const Case* Find(std::uint32_t code) {
  return code < kCaseCount && kCases[code].known ? &kCases[code] : nullptr;
}

}  // namespace kvl::Variant_private
