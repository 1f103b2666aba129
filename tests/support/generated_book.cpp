/*
 * Produces repeatable prose, and writes, reads and predicts a container book made from it.
 * BookText draws every paragraph from one freshly seeded generator, so the same paragraph count
 * always yields the same units, and a shorter text is a prefix of a longer one. WriteBook lays the
 * first paragraphs out through the export interface, and ReadBook walks whatever the import
 * interface gives back. Expected computes from the text alone the Totals that ReadBook should
 * return for a book that WriteBook wrote with the same paragraphs and stories.
 */
#include "generated_book.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

#include "kvl/dn_kvl.h"

namespace generated_book {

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

constexpr auto kWordCount = static_cast<std::uint32_t>(std::size(kWords));

class Random {
 public:
  // A 32-bit xorshift step with shifts 13, 17 and 5. The state starts nonzero, and this step never
  // maps a nonzero state to zero, so the sequence cannot stick at zero.
  std::uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // bound must be nonzero; every caller passes a positive constant or the word count.
  std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

 private:
  // Fixed seed: every Random starts the same sequence, which is what makes the generated bytes
  // repeatable.
  std::uint32_t m_state = 0x2545F491u;
};

std::u16string_view PickWord(Random &random) {
  // The product of two uniform picks leans to small indices.
  const std::uint32_t a = random.Below(kWordCount);
  const std::uint32_t b = random.Below(kWordCount);
  // Both picks are below the count N, so a*b/N is below N too. With a = b = N/2 the index is N/4,
  // and index 0 comes up whenever either pick is 0.
  return kWords[a * b / kWordCount];
}

// Sentences of 5 to 20 words until the paragraph reaches `length` units.
void AppendParagraph(std::u16string &out, std::size_t length, Random &random) {
  // Lengths are measured from where this paragraph begins, since out also holds every earlier
  // paragraph.
  const std::size_t start = out.size();
  while (out.size() - start < length) {
    const std::uint32_t words = 5 + random.Below(16);
    // The word loop stops as soon as the length is reached, so a paragraph can end mid-sentence
    // and overshoot by at most one word and its punctuation.
    for (std::uint32_t w = 0; w < words && out.size() - start < length; ++w) {
      if (out.size() != start) out += u' ';
      const std::size_t at = out.size();
      out += PickWord(random);
      // Only a first word that starts with an ASCII lowercase letter is capitalised; words such as
      // "€12.50" or "“quoted”" stand unchanged.
      if (w == 0 && out[at] >= u'a' && out[at] <= u'z') out[at] = static_cast<char16_t>(out[at] - u'a' + u'A');
      if (w + 1 == words) {
        out += random.Below(5) == 0 ? u'?' : u'.';
      } else if (random.Below(9) == 0) {
        out += u',';
      }
    }
  }
  // Closes a paragraph cut mid-sentence: a trailing comma becomes a full stop, and a bare word
  // gets one. out.back() has a unit to read because every caller asks for at least 40 units, so at
  // least one word was added.
  if (out.back() == u',') {
    out.back() = u'.';
  } else if (out.back() != u'.' && out.back() != u'?') {
    out += u'.';
  }
}

}  // namespace

BookText::BookText(int paragraphs) {
  Random random;
  // m_starts keeps one entry more than there are paragraphs, the end of the last, so Paragraph(i)
  // can read m_starts[i+1]. The reserve of 110 units per paragraph sits a little above the average
  // of 100.
  m_starts.reserve(static_cast<std::size_t>(paragraphs) + 1);
  m_units.reserve(static_cast<std::size_t>(paragraphs) * 110);
  for (int p = 0; p < paragraphs; ++p) {
    m_starts.push_back(m_units.size());
    // 40 to 159 units, 100 on average.
    AppendParagraph(m_units, 40 + random.Below(120), random);
  }
  // This closing offset is the extra entry that Paragraphs() subtracts one for.
  m_starts.push_back(m_units.size());
}

namespace {

constexpr const char16_t *kFonts[] = {u"Serif", u"Sans", u"Serif Italic", u"Mono"};
constexpr int kStyles = static_cast<int>(std::size(kFonts));
constexpr const char16_t *kAligns[] = {u"left", u"justify", u"centre", u"right"};

// Widens each ASCII digit of the decimal form to one UTF-16 unit.
std::u16string Number(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// The book: attributes on the book and its document, four styles, the
// stories sharing the paragraphs evenly. A story and each paragraph take
// attributes of their own and one inherited value, which is not stored
// again; every eighth run is bold.
void WriteBook(const std::string &path, const BookText &text, int paragraphs, int stories) {
  using namespace DN_KVL::Export;
  // Asking for more paragraphs than the text holds, or for no story, throws before any file is
  // created.
  if (paragraphs > text.Paragraphs() || stories < 1) throw std::invalid_argument("no such book");
  const Ref<IBook> book = CreateBook(path.c_str());
  book->AddAttr(u"source_data_type", u"QXP");
  book->AddAttr(u"maxuniqID", Number(paragraphs).c_str());
  {
    const Ref<IDoc> doc = book->CreateDoc(0);
    doc->AddAttr(u"language", u"en");
    doc->AddAttr(u"source_platform", u"Linux");
    for (int s = 0; s < kStyles; ++s) doc->CreateStyle(0, s, s == 0 ? -1 : 0)->AddAttr(u"font_name", kFonts[s]);
    // Integer division drops the remainder: 10 paragraphs in 3 stories write 3 each, paragraphs 0
    // to 8, and paragraph 9 is never written.
    const int perStory = paragraphs / stories;
    for (int s = 0; s < stories; ++s) {
      const Ref<IStory> story = doc->CreateStory(0);
      story->AddAttr(u"story_id", Number(s + 1).c_str());
      story->AddAttr(u"column_count", s % 3 == 0 ? u"2" : u"1");
      story->Begin();
      story->SetAttr(u"source_platform", u"Linux");
      story->End();
      for (int p = s * perStory; p < (s + 1) * perStory; ++p) {
        const Ref<IPara> para = story->CreatePara(0, p % kStyles);
        para->AddAttr(u"align", kAligns[p % 4]);
        para->Begin();
        SetNumericAttr(*para, u"space_before", p % 12, false);
        para->SetAttr(u"language", u"en");
        para->End();
        const std::u16string_view units = text.Paragraph(p);
        const Ref<IAttrs> run =
            para->PutUnicodes(units.data(), static_cast<std::uint32_t>(units.size() * sizeof(char16_t)), p % 3);
        // Paragraphs 0, 8, 16 and so on get the bold run that Expected counts.
        if (p % 8 == 0) run->AddAttr(u"bold", u"on");
      }
    }
  }
  book->Close();
}

Totals Expected(const BookText &text, int paragraphs, int stories) {
  Totals totals;
  // Makes the same truncation WriteBook makes, so only paragraphs that were written are counted.
  const int written = paragraphs / stories * stories;
  for (int p = 0; p < written; ++p) {
    for (const char16_t unit : text.Paragraph(p)) {
      ++totals.units;
      totals.unitSum += unit;
    }
  }
  totals.storyIds = stories;
  // Three per paragraph, for align, language and space_before, the three attributes ReadBook asks
  // each paragraph for.
  totals.paraAttrs = 3LL * written;
  // Bold paragraphs are those with p % 8 == 0; with 9 written, p = 0 and p = 8 give 2, which is (9
  // + 7) / 8.
  totals.boldRuns = (written + 7) / 8;
  for (int p = 0; p < written; ++p) totals.styleRefs += p % 3;
  return totals;
}

Totals ReadBook(const std::string &path) {
  using namespace DN_KVL::Import;
  Totals totals;
  const Ref<IBook> book = OpenBookFile(path.c_str());
  // A file that does not open as a book throws rather than yielding zero totals.
  if (!book) throw std::runtime_error("no book in the file");
  const Ref<IDoc> doc = book->OpenDoc(0);
  // Stories, paragraphs and runs are all read by index until the interface returns an empty
  // reference; only document 0 is read.
  for (std::int32_t s = 0;; ++s) {
    const Ref<IStory> story = doc->OpenStory(s);
    if (!story) break;
    if (story->GetAttr(u"story_id") != nullptr) ++totals.storyIds;
    for (std::int32_t p = 0;; ++p) {
      const Ref<IPara> para = story->OpenPara(p);
      if (!para) break;
      std::int32_t space = 0;
      // Each of the three attributes WriteBook sets on a paragraph adds to paraAttrs; the value
      // read into space is not compared.
      totals.paraAttrs += (para->GetAttr(u"align") != nullptr) + (para->GetAttr(u"language") != nullptr) +
                          para->GetNumericAttr(u"space_before", space);
      for (std::int32_t r = 0;; ++r) {
        const Ref<IRun> run = para->OpenRun(r);
        if (!run) break;
        const char16_t *bold = run->GetAttr(u"bold");
        if (bold != nullptr && std::u16string_view(bold) == u"on") ++totals.boldRuns;
        totals.styleRefs += run->StyleRef();
        // An aligned 16-byte buffer takes an item of any kind Get may return. Only two-byte
        // results are units, and they are copied out with memcpy rather than read through a cast
        // of the buffer.
        alignas(8) unsigned char item[16];
        // Any other item size ends this run's loop, so runs that are not UTF-16 add no units.
        while (run->Get(item) == sizeof(std::uint16_t)) {
          std::uint16_t unit;
          std::memcpy(&unit, item, sizeof unit);
          ++totals.units;
          totals.unitSum += unit;
        }
      }
    }
  }
  return totals;
}

}  // namespace generated_book
