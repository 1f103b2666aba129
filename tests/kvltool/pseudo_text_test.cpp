// The texts of kvl pseudo: letters turned by ROT13 or into accented
// look-alikes, and padding that lengthens a text by about the percentage
// asked for with filler words between whole words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pseudo_text.h"

namespace {

using kvltool::PseudoOptions;
using kvltool::PseudoText;

std::u16string Turn(const std::u16string& text, const PseudoOptions& options, bool paragraphStart = true,
                    std::size_t piece = 4096) {
  PseudoText turning(options, paragraphStart);
  std::u16string out;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::u16string part = text.substr(at, piece);
    turning.Put(reinterpret_cast<const std::uint16_t*>(part.data()), part.size(), out);
  }
  turning.Finish(out);
  return out;
}

// The text without its filler words: what the letters alone made.
std::u16string WithoutFillers(const std::u16string& text) {
  std::u16string kept;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u' ', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string word = text.substr(start, end - start);
    const bool filler = !word.empty() && word.find_first_not_of(u'~') == std::u16string::npos;
    if (!filler) {
      kept += word;
      if (end < text.size()) kept += u' ';
    } else if (end == text.size() && !kept.empty() && kept.back() == u' ') {
      kept.pop_back();
    }
    start = end + 1;
  }
  return kept;
}

TEST(PseudoText, LettersTurnAndEverythingElseStays) {
  const std::u16string source = u"Hello, World! 2026 \u00FC\u20AC \u4E2D-zZ";
  EXPECT_EQ(Turn(source, {}), u"Uryyb, Jbeyq! 2026 \u00FC\u20AC \u4E2D-mM");
  EXPECT_EQ(Turn(Turn(source, {}), {}), source);
  PseudoOptions accents;
  accents.accents = true;
  EXPECT_EQ(Turn(u"Hello, World! 2026 aZ", accents), u"\u0124\u00E9\u013A\u013A\u00F3, \u0174\u00F3\u0155\u013A\u010F! 2026 \u00E1\u017D");
  for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
    if (letter > u'Z' && letter < u'a') continue;
    const char16_t turned = kvltool::Accented(letter);
    EXPECT_GT(turned, 0x7F) << static_cast<char>(letter);
  }
}

// Padding: filler words only, the words between them whole and in their
// order, about the percentage asked for, the same however the text comes
// in pieces.
TEST(PseudoText, PaddingLengthensByAboutThePercentageBetweenWholeWords) {
  const std::u16string prose =
      u"The quick brown fox jumps over the lazy dog while the seven wise men of the old town count "
      u"their coins, and nobody asks why the river runs backwards on the first Tuesday of May.";
  for (const int percent : {10, 30, 50, 100, 300}) {
    SCOPED_TRACE(percent);
    PseudoOptions options;
    options.expandPercent = percent;
    const std::u16string padded = Turn(prose, options);
    EXPECT_EQ(WithoutFillers(padded), Turn(prose, {}));
    const double grown = 100.0 * (static_cast<double>(padded.size()) / static_cast<double>(prose.size()) - 1.0);
    EXPECT_NEAR(grown, percent, 2.0);
    EXPECT_EQ(Turn(prose, options, true, 1), padded);
    EXPECT_EQ(Turn(prose, options, true, 7), padded);
    // No filler is glued to a letter: fillers stand as words of their own.
    for (std::size_t i = 0; i < padded.size(); ++i) {
      if (padded[i] != u'~') continue;
      EXPECT_TRUE(i == 0 || padded[i - 1] == u'~' || padded[i - 1] == u' ') << i;
      EXPECT_TRUE(i + 1 == padded.size() || padded[i + 1] == u'~' || padded[i + 1] == u' ') << i;
    }
  }
}

TEST(PseudoText, WhereTheresNoRoomForPaddingTheTextKeepsItsLength) {
  PseudoOptions options;
  options.expandPercent = 30;
  const struct {
    const char16_t* text;
    bool paragraphStart;
    const char16_t* turned;
  } cases[] = {
      // One word in a later run may go on from the run before: not padded.
      {u"Introduction", false, u"Vagebqhpgvba"},
      // At the paragraph's start it is padded before.
      {u"Introduction", true, u"~~~ Vagebqhpgvba"},
      // Too short to owe two units.
      {u"Hi", true, u"Uv"},
      {u"", true, u""},
      // The last word of a text is padded only before it.
      {u"Hello world", true, u"Uryyb ~~ jbeyq"},
      {u"  ", true, u"  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(Turn(c.text, options, c.paragraphStart), c.turned);
  }
}

}  // namespace
