// The text side of kvl pseudo: how the units of one Unicodes text change.
// The letters are turned (ROT13, or accented look-alikes), and the text can
// be padded so that a translation longer than its source is exercised.
// Texts are streamed through: a run of any length is transformed in memory
// the size of its longest word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvltool {

struct PseudoOptions {
  // An existing output is replaced only when this is set.
  bool force = false;
  // Each text grows by about this many percent (0: lengths are kept).
  int expandPercent = 0;
  // ASCII letters become accented look-alikes in place of ROT13.
  bool accents = false;
};

// ROT13 on the ASCII letters; every other unit stays.
char16_t Rot13(char16_t unit);
// An accented look-alike of an ASCII letter; every other unit stays.
char16_t Accented(char16_t unit);

// One text, fed in pieces. Padding is made of filler words ("~~~") set
// after a word that a space ends, and before the text's last word when a
// space or the paragraph's start comes before it, so that no word is split
// and the text still wraps between words. Each place pays what the text
// read so far owes. A text too short to owe a filler word and its space
// keeps its length.
class PseudoText {
 public:
  // `paragraphStart`: the text begins its paragraph, so its first word may
  // be padded before.
  PseudoText(const PseudoOptions& options, bool paragraphStart);

  // Appends what `count` units become to `out`.
  void Put(const std::uint16_t* units, std::size_t count, std::u16string& out);
  // Appends the rest: the last word and its padding.
  void Finish(std::u16string& out);

 private:
  // Appends the filler words owed, when they make at least `least` units:
  // " ~~" after a word or "~~ " before one.
  void Pad(std::u16string& out, bool afterWord, std::uint64_t least);
  char16_t Turned(char16_t unit) const;

  // A word is held until its end is seen, up to this length; a longer one
  // is passed on and not padded before.
  static constexpr std::size_t kLongestWord = 1024;
  // The longest filler word; longer padding is several of them.
  static constexpr std::size_t kLongestFiller = 8;
  // Inside a text padding waits until it makes a filler word of three (and
  // its space), so that fillers come few and readable; before the text's
  // last word whatever makes a filler of one is paid.
  static constexpr std::uint64_t kFillerInside = 4;
  static constexpr std::uint64_t kFillerAtEnd = 2;

  const PseudoOptions& options_;
  std::u16string word_;  // the end of the word being read, turned
  bool inWord_ = false;
  bool wordPaddable_;    // a space (or the paragraph's start) came before it
  std::uint64_t read_ = 0;   // units of the source so far
  std::uint64_t added_ = 0;  // units of padding so far
};

}  // namespace kvltool
