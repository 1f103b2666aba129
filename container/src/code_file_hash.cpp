#include <algorithm>
#include <cstring>

#include "code_file_format.h"
#include "kvl/code_file.h"

namespace kvl {

namespace {

// The word of a name's first bytes, fewer at its high end.
std::uint32_t FirstWord(std::string_view name) {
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

void CodeFileNameHashes(const std::string_view* names, std::uint32_t* hashes, std::size_t count) {
  std::size_t at = 0;
  for (; at + 4 <= count; at += 4) {
    const std::string_view* four = names + at;
    std::uint32_t h0 = FirstWord(four[0]);
    std::uint32_t h1 = FirstWord(four[1]);
    std::uint32_t h2 = FirstWord(four[2]);
    std::uint32_t h3 = FirstWord(four[3]);
    const std::size_t common = std::min({four[0].size(), four[1].size(), four[2].size(), four[3].size()});
    std::size_t i = 4;
    for (; i < common; ++i) {
      h0 = Step(h0, four[0][i]);
      h1 = Step(h1, four[1][i]);
      h2 = Step(h2, four[2][i]);
      h3 = Step(h3, four[3][i]);
    }
    for (std::size_t j = i; j < four[0].size(); ++j) h0 = Step(h0, four[0][j]);
    for (std::size_t j = i; j < four[1].size(); ++j) h1 = Step(h1, four[1][j]);
    for (std::size_t j = i; j < four[2].size(); ++j) h2 = Step(h2, four[2][j]);
    for (std::size_t j = i; j < four[3].size(); ++j) h3 = Step(h3, four[3][j]);
    hashes[at] = h0;
    hashes[at + 1] = h1;
    hashes[at + 2] = h2;
    hashes[at + 3] = h3;
  }
  for (; at < count; ++at) hashes[at] = CodeFileNameHash(names[at]);
}

}  // namespace codefile

}  // namespace kvl
