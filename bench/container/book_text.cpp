/*
 * Builds the bench book's text from a xorshift generator with a fixed seed. It picks words from a
 * fixed list, leaning towards the front, strings them into sentences and the sentences into
 * paragraphs, all in one UTF-16 buffer. BookText's constructor records where each paragraph
 * starts, plus one entry past the end, so a paragraph is the slice between two neighbouring
 * starts. Each BookText makes its own Random from the same seed, so a smaller book's paragraphs
 * are the first paragraphs of a larger one.
 */
#include "book_text.h"

#include <iterator>

namespace book_bench {

namespace {

// Common words first: picks lean towards the front of the list, as word
// frequencies in prose do, which gives zlib the repeats real text has.
constexpr std::u16string_view kWords[] = {
    u"the",         u"of",        u"and",        u"to",           u"a",
    u"in",          u"is",        u"that",       u"for",          u"it",
    u"as",          u"was",       u"with",       u"be",           u"by",
    u"on",          u"not",       u"this",       u"are",          u"or",
    u"from",        u"at",        u"which",      u"but",          u"have",
    u"an",          u"they",      u"one",        u"were",         u"their",
    u"all",         u"there",     u"when",       u"more",         u"into",
    u"some",        u"its",       u"than",       u"only",         u"other",
    u"new",         u"time",      u"these",      u"two",          u"may",
    u"first",       u"after",     u"between",    u"page",         u"story",
    u"chapter",     u"text",      u"column",     u"printer",      u"edition",
    u"reader",      u"margin",    u"heading",    u"caption",      u"figure",
    u"layout",      u"spread",    u"proof",      u"paper",        u"ink",
    u"colour",      u"typeface",  u"letter",     u"line",         u"word",
    u"translation", u"language",  u"manuscript", u"publisher",    u"author",
    u"editor",      u"index",     u"footnote",   u"reference",    u"catalogue",
    u"volume",      u"binding",   u"press",      u"season",       u"harbour",
    u"mountain",    u"village",   u"river",      u"morning",      u"evening",
    u"winter",      u"summer",    u"journey",    u"market",       u"garden",
    u"kitchen",     u"window",    u"street",     u"history",      u"century",
    u"museum",      u"library",   u"council",    u"report",       u"figures",
    u"quietly",     u"carefully", u"probably",   u"nevertheless", u"however",
    u"although",    u"because",   u"remarkable", u"ordinary",     u"narrow",
    u"ancient",     u"modern",    u"familiar",   u"distant",      u"brought",
    u"described",   u"returned",  u"followed",   u"considered",   u"published",
    u"printed",     u"café",      u"naïve",      u"façade",       u"déjà",
    u"Zürich",      u"Köln",      u"Málaga",     u"São",          u"Paulo",
    u"Łódź",        u"crème",     u"brûlée",     u"résumé",       u"über",
    u"€12.50",      u"£3",        u"1998",       u"2024",         u"17",
    u"250",         u"№5",        u"“quoted”",   u"‘single’",     u"—",
    u"…",           u"and/or",    u"e.g.",       u"i.e.",         u"mid-century",
    u"well-known",  u"co-author", u"re-edition",
};

// 138 words; used both as the pick bound and as the divisor that scales a product of two picks
// back into range.
constexpr auto kWordCount = static_cast<std::uint32_t>(std::size(kWords));

// Xorshift with shifts 13, 17 and 5 from a fixed nonzero seed: the same sequence on every run, and
// the state never reaches zero.
class Random {
 public:
  std::uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // The bound must be above zero.
  std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

 private:
  std::uint32_t m_state = 0x2545F491u;
};

std::u16string_view PickWord(Random& random) {
  // The product of two uniform picks leans to small indices.
  const std::uint32_t a = random.Below(kWordCount);
  const std::uint32_t b = random.Below(kWordCount);
  // a and b are at most 137, so a*b/138 is at most 136 and the product fits in 32 bits. Example: a
  // = b = 69 gives 4761/138 = 34, a quarter of the way in, and a pick of 0 on either side gives
  // index 0.
  return kWords[a * b / kWordCount];
}

// Sentences of 5 to 20 words until the paragraph reaches `length` units.
void AppendParagraph(std::u16string& out, std::size_t length, Random& random) {
  // The buffer already holds earlier paragraphs, so the length is measured from here.
  const std::size_t start = out.size();
  while (out.size() - start < length) {
    // 5 + 0..15 gives 5 to 20 words.
    const std::uint32_t words = 5 + random.Below(16);
    // The length check can cut a sentence short, and a paragraph can overshoot its length by one
    // word and its punctuation.
    for (std::uint32_t w = 0; w < words && out.size() - start < length; ++w) {
      // A space before every word but the paragraph's first.
      if (out.size() != start) out += u' ';
      const std::size_t at = out.size();
      out += PickWord(random);
      // Only an ASCII lowercase first letter is capitalised; words such as "über" or "“quoted”"
      // stay as they are.
      if (w == 0 && out[at] >= u'a' && out[at] <= u'z') out[at] = static_cast<char16_t>(out[at] - u'a' + u'A');
      if (w + 1 == words) {
        // About one sentence in five ends with a question mark.
        out += random.Below(5) == 0 ? u'?' : u'.';
      } else if (random.Below(9) == 0) {
        out += u',';
      }
    }
  }
  // The length is at least 40, so at least one word went in and back() is this paragraph's own
  // last unit; a sentence cut after a comma or a bare word still ends with a full stop.
  if (out.back() == u',') {
    out.back() = u'.';
  } else if (out.back() != u'.' && out.back() != u'?') {
    out += u'.';
  }
}

}  // namespace

BookText::BookText(int paragraphs) {
  Random random;
  // One more than the count, for the closing start that ends the last paragraph.
  m_starts.reserve(static_cast<std::size_t>(paragraphs) + 1);
  // Room for somewhat more than the average 100 units a paragraph, since paragraphs can overshoot
  // their length.
  m_units.reserve(static_cast<std::size_t>(paragraphs) * 110);
  for (int p = 0; p < paragraphs; ++p) {
    m_starts.push_back(m_units.size());
    // 40 to 159 units, 100 on average.
    AppendParagraph(m_units, 40 + random.Below(120), random);
  }
  // The closing entry that lets Paragraph read the last paragraph's length as the difference of
  // two starts.
  m_starts.push_back(m_units.size());
}

}  // namespace book_bench
