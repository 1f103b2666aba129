// A generated book of any size, for the book benchmark and the tests that
// need a large container: paragraphs of running prose in UTF-16, about 100
// units each, drawn from a fixed vocabulary with a fixed seed, so that every
// run writes the same bytes; attributes on every level, four styles, and
// the stories sharing the paragraphs evenly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace generated_book {

class BookText {
 public:
  explicit BookText(int paragraphs);

  int Paragraphs() const { return static_cast<int>(m_starts.size()) - 1; }
  std::u16string_view Paragraph(int index) const {
    return std::u16string_view(m_units).substr(m_starts[index], m_starts[index + 1] - m_starts[index]);
  }
  // The first `paragraphs` paragraphs one after another, as zlib alone gets
  // them.
  std::u16string_view Units(int paragraphs) const {
    return std::u16string_view(m_units).substr(0, m_starts[paragraphs]);
  }
  std::size_t Bytes(int paragraphs) const { return m_starts[paragraphs] * sizeof(char16_t); }

 private:
  std::u16string m_units;
  std::vector<std::size_t> m_starts;
};

// Writes the book of the text's first `paragraphs` paragraphs in `stories`
// stories at a Windows path, and closes it.
void WriteBook(const std::string &path, const BookText &text, int paragraphs, int stories);

// What a read met: the units with their sum, and the attributes found.
struct Totals {
  std::uint64_t units = 0;
  std::uint64_t unitSum = 0;
  std::int64_t storyIds = 0;
  std::int64_t paraAttrs = 0;
  std::int64_t boldRuns = 0;
  std::int64_t styleRefs = 0;
  bool operator==(const Totals &) const = default;
};

// What reading the book written so must meet.
Totals Expected(const BookText &text, int paragraphs, int stories);
// Reads the book at a Windows path through the import interface: every
// unit of every run, and the attributes a reader asks for.
Totals ReadBook(const std::string &path);

}  // namespace generated_book
