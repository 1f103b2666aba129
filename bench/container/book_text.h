// The text of the bench book: paragraphs of running prose in UTF-16, about
// 100 units each, drawn from a fixed vocabulary with a fixed seed, so that
// every run compresses and stores the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace book_bench {

class BookText {
 public:
  explicit BookText(int paragraphs);

  int Paragraphs() const { return static_cast<int>(m_starts.size()) - 1; }
  std::u16string_view Paragraph(int index) const {
    return std::u16string_view(m_units).substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
  }
  // Every paragraph one after another, as zlib alone gets them.
  const std::u16string& Units() const { return m_units; }
  std::size_t Bytes() const { return m_units.size() * sizeof(char16_t); }

 private:
  std::u16string m_units;
  std::vector<std::size_t> m_starts;
};

}  // namespace book_bench
