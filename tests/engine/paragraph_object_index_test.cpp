// The paragraph object index over container stories written here: text runs,
// reference points (points, ranges, an end without its start, a range left
// open) and place holders, in the order the import writes them.
#include <functional>

#include "Filter/ParagraphObjectIndex.h"
#include "engine_fixture.h"

namespace {

using engine_tests::EngineTest;
using Entries = std::vector<ParagraphObjectEntry>;
using Fill = std::function<void(DN_KVL::Export::IStory&)>;

// T and P stand for the ref values of a text run and a paragraph end; an expected entry reads as
// ref, kind, paragraph, then run, and a paragraph end carries run -1.
constexpr std::int32_t T = kIndexTextRun;
constexpr std::int32_t P = kIndexParagraphEnd;

// PutUnicodes takes a byte count, so the UTF-16 length is doubled: "One" is 3 units, passed as 6.
void Text(DN_KVL::Export::IPara& para, const char16_t* text) {
  para.PutUnicodes(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text) * 2), -1);
}

// Each reference point goes into a reference-points run of its own, so it takes a run number just
// as text does; in the second case the point sits at run 2, between text runs 1 and 3.
void RefPoint(DN_KVL::Export::IPara& para, std::int32_t ref, const char16_t* type) {
  DN_KVL::Export::AddRefPointRecord(para.CreateRefPointsRun(-1), ref, type);
}

// The text of a run of UTF-16 units, read from its start.
std::u16string Units(DN_KVL::Import::IRun& run) {
  // GetUnits is called in blocks of 64 units until it gives zero or less, so runs longer than one
  // block are read whole.
  std::u16string text;
  char16_t block[64];
  for (std::int32_t got; (got = run.GetUnits(block, 64)) > 0;) text.append(block, static_cast<std::size_t>(got));
  return text;
}

class Index : public EngineTest {
 protected:
  // Each Write replaces the book at the one fixed path, with the filled story as story 0 of
  // document 0; closing it lets Build reopen the file for reading.
  void Write(const Fill& fill) {
    Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\index.kvr");
    fill(*book->CreateDoc(0)->CreateStory(0));
    book->Close();
  }

  // Gives the index's entries in iteration order, with HasObject, so that each case can be checked
  // against its table row.
  std::pair<Entries, bool> Build(const Fill& fill) {
    Write(fill);
    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\index.kvr");
    const ParagraphObjectIndex index(*book->OpenDoc(0)->OpenStory(0));
    return {Entries(index.begin(), index.end()), index.HasObject()};
  }
};

TEST_F(Index, ListsRunsObjectsAndParagraphEndsInOrder) {
  const struct {
    const char* name;
    Fill fill;
    Entries expected;
    bool hasObject;
  } cases[] = {
      {"two plain paragraphs",
       [](DN_KVL::Export::IStory& story) {
         Text(*story.CreatePara(0, -1), u"One");
         Text(*story.CreatePara(0, -1), u"Two");
       },
       {{T, 0, 0, 0}, {P, 0, 0, -1}, {T, 0, 1, 0}, {P, 0, 1, -1}},
       false},
      {"a point between two runs, a range, a place holder",
       [](DN_KVL::Export::IStory& story) {
         Ref<DN_KVL::Export::IPara> para = story.CreatePara(0, -1);
         Text(*para, u"a");
         Text(*para, u"b");
         RefPoint(*para, 4, u"point");
         Text(*para, u"c");
         RefPoint(*para, 5, u"start");
         Text(*para, u"hidden");
         RefPoint(*para, 5, u"end");
         // The place holder gets a point entry under its own number, 2, at run 7, and it counts as
         // an object.
         DN_KVL::Export::AddPlaceHolderRecord(para->CreatePlaceHoldersRun(-1), 2, nullptr);
       },
       {{T, 0, 0, 0},
        {T, 0, 0, 1},
        {4, kIndexPoint, 0, 2},
        {T, 0, 0, 3},
        {5, kIndexOpening, 0, 4},
        {T, 0, 0, 5},
        {5, kIndexClosing, 0, 6},
        {2, kIndexPoint, 0, 7},
        {P, 0, 0, -1}},
       true},
      {"an end without its start, and an unknown name, add nothing",
       [](DN_KVL::Export::IStory& story) {
         Ref<DN_KVL::Export::IPara> para = story.CreatePara(0, -1);
         // The lone "end" and the unknown "middle" add no entry but still take runs 0 and 1, which
         // is why the text lands at run 2 and HasObject stays false.
         RefPoint(*para, 6, u"end");
         RefPoint(*para, 6, u"middle");
         Text(*para, u"x");
       },
       {{T, 0, 0, 2}, {P, 0, 0, -1}},
       false},
      {"a range left open is closed right after its opening",
       [](DN_KVL::Export::IStory& story) {
         Ref<DN_KVL::Export::IPara> para = story.CreatePara(0, -1);
         // Range 7 is never ended, so its closing follows its opening at run 0; range 8 has its
         // end, at run 3.
         RefPoint(*para, 7, u"start");
         RefPoint(*para, 8, u"start");
         Text(*para, u"y");
         RefPoint(*para, 8, u"end");
         Text(*story.CreatePara(0, -1), u"z");
       },
       {{7, kIndexOpening, 0, 0},
        {7, kIndexClosing, 0, 0},
        {8, kIndexOpening, 0, 1},
        {T, 0, 0, 2},
        {8, kIndexClosing, 0, 3},
        {P, 0, 0, -1},
        {T, 0, 1, 0},
        {P, 0, 1, -1}},
       true},
      {"ranges left open in two paragraphs are each closed in place",
       [](DN_KVL::Export::IStory& story) {
         Ref<DN_KVL::Export::IPara> first = story.CreatePara(0, -1);
         Text(*first, u"a");
         RefPoint(*first, 3, u"start");
         Text(*first, u"b");
         Ref<DN_KVL::Export::IPara> second = story.CreatePara(0, -1);
         RefPoint(*second, 9, u"start");
         Text(*second, u"c");
       },
       {{T, 0, 0, 0},
        {3, kIndexOpening, 0, 1},
        {3, kIndexClosing, 0, 1},
        {T, 0, 0, 2},
        {P, 0, 0, -1},
        {9, kIndexOpening, 1, 0},
        {9, kIndexClosing, 1, 0},
        {T, 0, 1, 1},
        {P, 0, 1, -1}},
       true},
  };
  // SCOPED_TRACE names the case in any failure, since all cases share one loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [entries, hasObject] = Build(c.fill);
    EXPECT_EQ(entries, c.expected);
    EXPECT_EQ(hasObject, c.hasObject);
  }
}

// The runs the index opened come back to the writing unread, each once; past
// the bound on kept runs the writing opens them itself. Either way every text
// run gives its own text.
TEST_F(Index, HandsOverItsTextRunsUnreadOnceAndUpToABound) {
  // Each paragraph gives four entries, two text runs, a point and its end, so 1500 paragraphs give
  // 6000, checked below.
  constexpr int kParagraphs = 1500;
  Write([](DN_KVL::Export::IStory& story) {
    for (int p = 0; p < kParagraphs; ++p) {
      Ref<DN_KVL::Export::IPara> para = story.CreatePara(0, -1);
      Text(*para, (u"p" + std::u16string(1, static_cast<char16_t>(u'a' + p % 26))).c_str());
      RefPoint(*para, p, u"point");
      Text(*para, u"tail");
    }
  });
  Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\index.kvr");
  Ref<DN_KVL::Import::IStory> story = book->OpenDoc(0)->OpenStory(0);
  const ParagraphObjectIndex index(*story);
  ASSERT_EQ(index.size(), static_cast<std::size_t>(kParagraphs) * 4);
  EXPECT_TRUE(index.KeptPara(0));
  // The first paragraph's runs are kept, the last's are not, because the bound on kept runs is
  // reached before the end; -1 is no paragraph.
  EXPECT_FALSE(index.KeptPara(kParagraphs - 1));
  EXPECT_FALSE(index.KeptPara(-1));
  // Run 1 of paragraph 0 is the reference point, which TakeRun never hands over.
  EXPECT_FALSE(index.TakeRun(0, 1));  // a reference point
  int kept = 0;
  for (const ParagraphObjectEntry& entry : index) {
    if (entry.ref != T) continue;
    // A kept run comes back once; the second TakeRun gives nothing. Runs not kept are opened from
    // the story directly.
    Ref<DN_KVL::Import::IRun> run = index.TakeRun(entry.paragraph, entry.run);
    if (run) {
      ++kept;
      EXPECT_FALSE(index.TakeRun(entry.paragraph, entry.run));
    } else {
      run = story->OpenPara(entry.paragraph)->OpenRun(entry.run);
    }
    ASSERT_TRUE(run);
    const std::u16string expected =
        entry.run == 0 ? u"p" + std::u16string(1, static_cast<char16_t>(u'a' + entry.paragraph % 26)) : u"tail";
    ASSERT_TRUE(Units(*run) == expected) << entry.paragraph << "/" << entry.run;
  }
  // At least one run but fewer than all 3000 text runs were kept, so the bound took effect.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, kParagraphs * 2);
}

}  // namespace
