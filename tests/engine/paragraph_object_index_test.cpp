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

constexpr std::int32_t T = kIndexTextRun;
constexpr std::int32_t P = kIndexParagraphEnd;

void Text(DN_KVL::Export::IPara& para, const char16_t* text) {
  para.PutUnicodes(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text) * 2), -1);
}

void RefPoint(DN_KVL::Export::IPara& para, std::int32_t ref, const char16_t* type) {
  DN_KVL::Export::AddRefPointRecord(para.CreateRefPointsRun(-1), ref, type);
}

class Index : public EngineTest {
 protected:
  std::pair<Entries, bool> Build(const Fill& fill) {
    {
      Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\index.kvr");
      fill(*book->CreateDoc(0)->CreateStory(0));
      book->Close();
    }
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
         RefPoint(*para, 6, u"end");
         RefPoint(*para, 6, u"middle");
         Text(*para, u"x");
       },
       {{T, 0, 0, 2}, {P, 0, 0, -1}},
       false},
      {"a range left open is closed right after its opening",
       [](DN_KVL::Export::IStory& story) {
         Ref<DN_KVL::Export::IPara> para = story.CreatePara(0, -1);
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [entries, hasObject] = Build(c.fill);
    EXPECT_EQ(entries, c.expected);
    EXPECT_EQ(hasObject, c.hasObject);
  }
}

}  // namespace
