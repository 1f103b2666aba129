#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVL_HASH_LANES 1
// The step inputs of eight names at once from eight bytes of each (the low
// halves of `bytes`, the first byte lowest): each step's eight bytes, one a
// name, in the eight lanes of a vector, taken as signed.
struct StepInputs {
  __m256i step[8];
};

[[gnu::target("avx2")]] inline StepInputs Inputs(const __m128i* bytes) {
  // The eight rows of eight bytes transposed: each half of a `pairs`
  // vector holds one step's byte of every name.
  const __m128i ab = _mm_unpacklo_epi8(bytes[0], bytes[1]);
  const __m128i cd = _mm_unpacklo_epi8(bytes[2], bytes[3]);
  const __m128i ef = _mm_unpacklo_epi8(bytes[4], bytes[5]);
  const __m128i gh = _mm_unpacklo_epi8(bytes[6], bytes[7]);
  const __m128i abcdLow = _mm_unpacklo_epi16(ab, cd);
  const __m128i abcdHigh = _mm_unpackhi_epi16(ab, cd);
  const __m128i efghLow = _mm_unpacklo_epi16(ef, gh);
  const __m128i efghHigh = _mm_unpackhi_epi16(ef, gh);
  const __m128i pairs[4] = {_mm_unpacklo_epi32(abcdLow, efghLow), _mm_unpackhi_epi32(abcdLow, efghLow),
                            _mm_unpacklo_epi32(abcdHigh, efghHigh), _mm_unpackhi_epi32(abcdHigh, efghHigh)};
  StepInputs inputs;
  for (int k = 0; k < 4; ++k) {
    inputs.step[2 * k] = _mm256_cvtepi8_epi32(pairs[k]);
    inputs.step[2 * k + 1] = _mm256_cvtepi8_epi32(_mm_unpackhi_epi64(pairs[k], pairs[k]));
  }
  return inputs;
}

// The first `count` steps of each lane.
[[gnu::target("avx2")]] inline __m256i Steps(__m256i hash, const StepInputs& inputs, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const __m256i top = _mm256_slli_epi32(_mm256_srli_epi32(hash, 28), 8);
    hash = _mm256_add_epi32(_mm256_xor_si256(_mm256_slli_epi32(hash, 4), top), inputs.step[k]);
  }
  return hash;
}

// Eight names at a time: the bytes they all have past their first word go
// through the steps in the lanes of a vector, eight at a time and then the
// rest of them at once (a step is ((hash << 4) ^ (hash >> 28 << 8)) + byte,
// the same as NameHashStep); a name's bytes past the shortest one's, one by
// one. Gives how many names it hashed, a multiple of eight.
[[gnu::target("avx2")]] std::size_t EightAtATime(const std::string_view* names, std::uint32_t* hashes,
                                                 std::size_t count) {
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    const std::string_view* eight = names + at;
    alignas(32) std::uint32_t h[8];
    std::size_t common = eight[0].size();
    for (std::size_t k = 0; k < 8; ++k) {
      h[k] = FirstWord(eight[k]);
      common = std::min(common, eight[k].size());
    }
    std::size_t i = 4;
    if (common >= 8) {
      __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(h));
      __m128i bytes[8];
      for (; i + 8 <= common; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
          bytes[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(eight[k].data() + i));
        }
        lanes = Steps(lanes, Inputs(bytes), 8);
      }
      if (i < common) {
        // Each name's eight bytes before `common`, moved down past those
        // stepped before.
        const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * (8 - (common - i))));
        for (std::size_t k = 0; k < 8; ++k) {
          bytes[k] = _mm_srl_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(eight[k].data() + common - 8)),
                                   shift);
        }
        lanes = Steps(lanes, Inputs(bytes), common - i);
        i = common;
      }
      _mm256_store_si256(reinterpret_cast<__m256i*>(h), lanes);
    }
    for (std::size_t k = 0; k < 8; ++k) {
      for (std::size_t j = i; j < eight[k].size(); ++j) h[k] = Step(h[k], eight[k][j]);
      hashes[at + k] = h[k];
    }
  }
  return at;
}
#endif

}  // namespace

// Where the processor has vectors of eight lanes, eight names at a time;
// the rest one by one.
void CodeFileNameHashes(const std::string_view* names, std::uint32_t* hashes, std::size_t count) {
  std::size_t at = 0;
#if defined(KVL_HASH_LANES)
  if (__builtin_cpu_supports("avx2")) at = EightAtATime(names, hashes, count);
#endif
  for (; at < count; ++at) hashes[at] = CodeFileNameHash(names[at]);
}

}  // namespace codefile

}  // namespace kvl
