#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_order.h"
#include "code_file_format.h"
#include "kvl/code_file.h"

namespace kvl {

namespace {

// The word of a name's first bytes, fewer at its high end.
std::uint32_t FirstWord(std::string_view name) {
  if (name.size() >= 4) return le::Load32(reinterpret_cast<const unsigned char*>(name.data()));
  unsigned char word[4] = {};
  const std::size_t head = std::min<std::size_t>(4, name.size());
  std::memcpy(word + 4 - head, name.data(), head);
  return std::uint32_t{word[0]} | std::uint32_t{word[1]} << 8 | std::uint32_t{word[2]} << 16 |
         std::uint32_t{word[3]} << 24;
}

// One byte more, taken as signed.
std::uint32_t Step(std::uint32_t hash, char byte) { return codefile::NameHashStep(hash, byte); }

}  // namespace

std::uint32_t CodeFileNameHash(std::string_view name) {
  std::uint32_t hash = FirstWord(name);
  for (std::size_t i = 4; i < name.size(); ++i) hash = Step(hash, name[i]);
  return hash;
}

namespace codefile {

namespace {

#if defined(__SSE2__)
// The step inputs of four names at once from eight bytes of each (the low
// halves of `a` to `d`, the first byte lowest): each step's four bytes, one
// a name, in the four lanes of a vector, taken as signed.
struct StepInputs {
  __m128i step[8];
};

StepInputs Inputs(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab = _mm_unpacklo_epi8(a, b);
  const __m128i cd = _mm_unpacklo_epi8(c, d);
  // Bytes a0 b0 c0 d0 a1 b1 c1 d1 ... of the first four steps, then the next four.
  const __m128i halves[2] = {_mm_unpacklo_epi16(ab, cd), _mm_unpackhi_epi16(ab, cd)};
  StepInputs inputs;
  for (int h = 0; h < 2; ++h) {
    const __m128i low = _mm_unpacklo_epi8(halves[h], halves[h]);
    const __m128i high = _mm_unpackhi_epi8(halves[h], halves[h]);
    inputs.step[4 * h + 0] = _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 24);
    inputs.step[4 * h + 1] = _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 24);
    inputs.step[4 * h + 2] = _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 24);
    inputs.step[4 * h + 3] = _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 24);
  }
  return inputs;
}

// The first `count` steps of each lane.
__m128i Steps(__m128i hash, const StepInputs& inputs, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const __m128i top = _mm_slli_epi32(_mm_srli_epi32(hash, 28), 8);
    hash = _mm_add_epi32(_mm_xor_si128(_mm_slli_epi32(hash, 4), top), inputs.step[k]);
  }
  return hash;
}

// Eight steps of four names at once, their bytes at [at, at + 8).
__m128i EightSteps(__m128i hash, const std::string_view* four, std::size_t at) {
  const auto load = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(four[k].data() + at)); };
  return Steps(hash, Inputs(load(0), load(1), load(2), load(3)), 8);
}

// The last steps, fewer than eight, up to `end` (at least eight) of four
// names at once: each name's eight bytes before `end`, moved down past
// those stepped before.
__m128i LastSteps(__m128i hash, const std::string_view* four, std::size_t at, std::size_t end) {
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * (8 - (end - at))));
  const auto load = [&](int k) {
    return _mm_srl_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(four[k].data() + end - 8)), shift);
  };
  return Steps(hash, Inputs(load(0), load(1), load(2), load(3)), end - at);
}
#endif


}  // namespace

// Four names at a time: the bytes they all have past their first word go
// through the steps in the lanes of a vector, eight at a time and then the
// rest of them at once (a step is ((hash << 4) ^ (hash >> 28 << 8)) + byte,
// the same as NameHashStep); a name's bytes past the shortest one's, one by
// one.
void CodeFileNameHashes(const std::string_view* names, std::uint32_t* hashes, std::size_t count) {
  std::size_t at = 0;
  for (; at + 4 <= count; at += 4) {
    const std::string_view* four = names + at;
    std::uint32_t h[4] = {FirstWord(four[0]), FirstWord(four[1]), FirstWord(four[2]), FirstWord(four[3])};
    const std::size_t common = std::min({four[0].size(), four[1].size(), four[2].size(), four[3].size()});
    std::size_t i = 4;
#if defined(__SSE2__)
    if (common >= 8) {
      __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
      for (; i + 8 <= common; i += 8) lanes = EightSteps(lanes, four, i);
      if (i < common) {
        lanes = LastSteps(lanes, four, i, common);
        i = common;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(h), lanes);
    }
#endif
    for (std::size_t k = 0; k < 4; ++k) {
      for (std::size_t j = i; j < four[k].size(); ++j) h[k] = Step(h[k], four[k][j]);
      hashes[at + k] = h[k];
    }
  }
  for (; at < count; ++at) hashes[at] = CodeFileNameHash(names[at]);
}

}  // namespace codefile

}  // namespace kvl
