// The export interface's rules: where SetAttr places a value, what is
// stored and what is not, stored projects, arguments refused, and the
// explicit close that reports a container that could not be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dnkvl_test_support.h"
#include "platform/hooks.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

using namespace dnkvl_test;
namespace names = kvl::names;
using testing_support::Sandbox;
namespace Export = DN_KVL::Export;
namespace Import = DN_KVL::Import;

constexpr const char* kPath = "C:\\rules.kvl";

std::string AttrOf(const Ref<Import::ICommon>& node, const char16_t* name) { return Narrow(node->GetAttr(name)); }

TEST(DnKvlExport, SetAttrPlacesValuesAtTheHighestOpenLevel) {
  Sandbox sandbox;
  {
    const auto book = Export::CreateBook(kPath);
    const auto doc = book->CreateDoc(0);
    doc->AddAttr(u"language", u"en");
    const auto story = doc->CreateStory(0);
    const auto para = story->CreatePara(0, -1);

    // Not open yet: nothing can take a new value.
    EXPECT_FALSE(para->SetAttr(u"align", u"left"));
    // Equal to an ancestor's: taken, and stored nowhere below it.
    EXPECT_TRUE(para->SetAttr(u"language", u"en"));

    para->Begin();  // opens the paragraph, the story and the document
    EXPECT_TRUE(para->SetAttr(u"align", u"left"));  // lands on the document
    EXPECT_TRUE(story->SetAttr(u"align", u"left"));
    para->End();    // closes all three

    EXPECT_FALSE(story->SetAttr(u"indent", u"4"));
    story->AddAttr(u"story_id", u"1");
    EXPECT_FALSE(story->SetAttr(u"story_id", u"2"));  // another own value: kept
    EXPECT_TRUE(story->SetAttr(u"story_id", u"1"));
    para->Begin();  // closed nodes stay closed
    EXPECT_FALSE(para->SetAttr(u"indent", u"4"));

    // A second story sees what was placed on the document; a later change
    // of the document's value shows the first paragraph stored nothing.
    const auto sibling = doc->CreateStory(0);
    sibling->Begin();
    EXPECT_TRUE(sibling->SetAttr(u"align", u"left"));
    EXPECT_TRUE(sibling->SetAttr(u"tracking", u"10"));  // the document is closed: on the story
    sibling->End();
    doc->AddAttr(u"language", u"fr");
    // The book is closed from its creation: values never land there.
    EXPECT_FALSE(book->SetAttr(u"maxuniqID", u"3"));
    book->AddAttr(u"maxuniqID", u"3");
  }
  const auto book = Import::OpenBookFile(kPath);
  ASSERT_TRUE(book);
  const auto doc = book->OpenDoc(0);
  const Ref<Import::ICommon> story0 = doc->OpenStory(0);
  const Ref<Import::ICommon> para = doc->OpenStory(0)->OpenPara(0);
  const Ref<Import::ICommon> story1 = doc->OpenStory(1);
  EXPECT_EQ(AttrOf(book, u"maxuniqID"), "3");
  EXPECT_EQ(AttrOf(doc, u"align"), "left");
  EXPECT_EQ(AttrOf(para, u"language"), "fr");
  EXPECT_EQ(AttrOf(para, u"align"), "left");
  EXPECT_EQ(AttrOf(para, u"indent"), "(null)");
  EXPECT_EQ(AttrOf(story0, u"story_id"), "1");
  EXPECT_EQ(AttrOf(story1, u"tracking"), "10");
  EXPECT_EQ(AttrOf(story0, u"tracking"), "(null)");
  EXPECT_FALSE(HasAttrs(FolderAt(kPath, {{names::Book, 0}, {names::DocumentsSet, 0}, {names::Document, 0},
                                         {names::StoriesSet, 0}, {names::Story, 0}, {names::ParagraphsSet, 0},
                                         {names::Paragraph, 0}})));
}

// Runs see every change above their paragraph, however many runs asked
// for the same names before it: a document's or a story's new value, and a
// story opened since.
TEST(DnKvlExport, SetAttrSeesEveryChangeAboveTheParagraph) {
  Sandbox sandbox;
  const std::u16string text = u"x";
  {
    const auto book = Export::CreateBook(kPath);
    const auto doc = book->CreateDoc(0);
    doc->AddAttr(u"language", u"en");
    const auto story = doc->CreateStory(0);
    const auto para = story->CreatePara(0, -1);
    const auto run = [&](const std::vector<std::pair<const char16_t*, const char16_t*>>& values) {
      const Ref<Export::IAttrs> next = para->PutUnicodes(text.c_str(), 2, -1);
      next->Begin();
      for (const auto& [name, value] : values) EXPECT_TRUE(next->SetAttr(name, value)) << Narrow(name);
      next->End();
    };
    doc->StringId(u"tracking");  // a name the pool holds
    // "bold" and "tracking" land on the document, another "tracking" on the
    // story below it.
    run({{u"bold", u"on"}, {u"tracking", u"1"}, {u"tracking", u"2"}, {u"language", u"en"}});
    run({{u"language", u"de"}});  // the story is closed: on the run
    doc->AddAttr(u"language", u"fr");
    run({{u"language", u"en"}, {u"bold", u"on"}});  // "en" is the run's own now
    story->AddAttr(u"bold", u"off");
    run({{u"bold", u"off"}});  // the story's: nothing of its own

    const auto second = doc->CreateStory(0);
    const auto secondPara = second->CreatePara(0, -1);
    EXPECT_FALSE(secondPara->SetAttr(u"language", u"de"));
    secondPara->Begin();  // opens the paragraph and its story
    EXPECT_TRUE(secondPara->SetAttr(u"language", u"de"));
    secondPara->End();
  }
  const auto book = Import::OpenBookFile(kPath);
  ASSERT_TRUE(book);
  const auto story = book->OpenDoc(0)->OpenStory(0);
  const auto para = story->OpenPara(0);
  EXPECT_EQ(AttrOf(book->OpenDoc(0), u"tracking"), "1");
  EXPECT_EQ(AttrOf(story, u"tracking"), "2");
  EXPECT_EQ(AttrOf(story, u"language"), "fr");
  EXPECT_EQ(AttrOf(para->OpenRun(0), u"language"), "fr");
  EXPECT_EQ(AttrOf(para->OpenRun(1), u"language"), "de");
  EXPECT_EQ(AttrOf(para->OpenRun(2), u"language"), "en");
  EXPECT_EQ(AttrOf(para->OpenRun(3), u"bold"), "off");
  const Steps firstPara = {
      {names::Book, 0},       {names::DocumentsSet, 0}, {names::Document, 0}, {names::StoriesSet, 0},
      {names::Story, 0},      {names::ParagraphsSet, 0}, {names::Paragraph, 0}};
  auto runAt = firstPara;
  runAt.emplace_back(names::TextRun, 0);
  EXPECT_FALSE(HasAttrs(FolderAt(kPath, runAt)));
  runAt.back().second = 3;
  EXPECT_FALSE(HasAttrs(FolderAt(kPath, runAt)));
  const auto second = book->OpenDoc(0)->OpenStory(1);
  EXPECT_EQ(AttrOf(second, u"language"), "de");
  EXPECT_FALSE(HasAttrs(FolderAt(kPath, {{names::Book, 0}, {names::DocumentsSet, 0}, {names::Document, 0},
                                         {names::StoriesSet, 0}, {names::Story, 1}, {names::ParagraphsSet, 0},
                                         {names::Paragraph, 0}})));
}

TEST(DnKvlExport, EmptyPartsStoreTheirSetsButNoAttributes) {
  Sandbox sandbox;
  {
    const auto book = Export::CreateBook(kPath);
    {
      const auto doc = book->CreateDoc(0);
      doc->CreateStory(0);
      doc->CreateStyle(0, 4, -1);
      doc->CreateStyle(0, 5, 4);
      doc->CreateStory(0)->CreatePara(0, -1)->PutUnicodes(u"abcd", 7, 3);  // an odd byte length: 3 units
    }
    book->Close();
  }
  const auto at = [](const Steps& rest) {
    Steps steps{{names::Book, 0}, {names::DocumentsSet, 0}, {names::Document, 0}};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return FolderAt(kPath, steps);
  };
  EXPECT_TRUE(at({{names::StylesSet, 0}}));
  EXPECT_TRUE(at({{names::StoriesSet, 0}, {names::Story, 0}, {names::ParagraphsSet, 0}}));
  EXPECT_FALSE(HasAttrs(at({})));
  EXPECT_FALSE(HasAttrs(at({{names::StoriesSet, 0}, {names::Story, 0}})));

  std::int32_t ref = -7;
  kvl::KVL_StyleInfo_In2 first(at({{names::StylesSet, 0}, {names::StyleInfo, 0}}));
  EXPECT_TRUE(first.LoadThisStyleRef(ref, names::ThisStyleRef));
  EXPECT_EQ(ref, 4);
  EXPECT_FALSE(first.LoadBaseStyleRef(ref, names::BaseStyleRef));
  kvl::KVL_StyleInfo_In2 second(at({{names::StylesSet, 0}, {names::StyleInfo, 1}}));
  EXPECT_TRUE(second.LoadBaseStyleRef(ref, names::BaseStyleRef));
  EXPECT_EQ(ref, 4);

  const auto run = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(1)->OpenPara(0)->OpenRun(0);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Kind(), Import::RunUnicodes);
  EXPECT_EQ(run->StyleRef(), 3);
  std::uint16_t unit = 0;
  std::u16string text;
  while (run->Get(&unit) == 2) text += static_cast<char16_t>(unit);
  EXPECT_TRUE(text == u"abc");
}

TEST(DnKvlExport, NumericAttributesAndRecordHelpers) {
  Sandbox sandbox;
  {
    const auto book = Export::CreateBook(kPath);
    const auto para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
    para->Begin();
    EXPECT_TRUE(Export::SetNumericAttr(*para, u"hexed", 255, true));
    EXPECT_TRUE(Export::SetNumericAttr(*para, u"negative", -12, false));
    EXPECT_TRUE(Export::SetNumericAttr(*para, u"negative", -12, false));
    // The document holds -12: 12 lands on the story, nearer the paragraph.
    EXPECT_TRUE(Export::SetNumericAttr(*para, u"negative", 12, false));
    Export::AddSpecialCharRecord(para->CreateSpecialCharsRun(-1), u"tab", nullptr);
    Export::AddRefPointRecord(para->CreateRefPointsRun(-1), 9, u"point");
    para->End();
  }
  const auto book = Import::OpenBookFile(kPath);
  const auto para = book->OpenDoc(0)->OpenStory(0)->OpenPara(0);
  EXPECT_EQ(Narrow(para->GetAttr(u"hexed")), "ff");
  EXPECT_EQ(Narrow(book->OpenDoc(0)->GetAttr(u"negative")), "-12");
  EXPECT_EQ(Narrow(para->GetAttr(u"negative")), "12");
  kvl::CF_SpecialChar special;
  ASSERT_EQ(para->OpenRun(0)->Get(&special), 8);
  EXPECT_EQ(Narrow(book->String(special.m_NameRef)), "tab");
  EXPECT_EQ(special.m_DataRef, -1);
  kvl::CF_RefPoint point;
  ASSERT_EQ(para->OpenRun(1)->Get(&point), 12);
  EXPECT_EQ(point.m_ObjectFolderID, 9);
  EXPECT_EQ(point.m_ObjectTypeRef, -1);
  EXPECT_EQ(Narrow(book->String(point.m_RefTypeRef)), "point");
}

// The forms for texts of known length write the same container as the
// zero-terminated ones: the same calls through either give the same bytes,
// names found again where they lay (also a place that holds another name by
// then), texts cut at a NUL, group members completed.
TEST(DnKvlExport, KnownLengthFormsWriteWhatZeroTerminatedOnesDo) {
  Sandbox sandbox;
  enum class Op { Add, Set, Begin, End, Number };
  struct Step {
    Op op;
    int node;  // 0 the document, 1 the story, 2 the paragraph, 3 a run
    std::u16string_view name;
    std::u16string_view value;
    bool taken;
  };
  using namespace std::string_view_literals;
  const std::vector<Step> steps = {
      {Op::Add, 0, u"language"sv, u"en"sv, true},
      {Op::Add, 1, u"sectional_pos"sv, u"3"sv, true},  // completes the geometry
      {Op::Set, 2, u"align"sv, u"left"sv, false},       // nothing open yet
      {Op::Begin, 3, {}, {}, true},
      {Op::Set, 3, u"align"sv, u"left"sv, true},       // on the document
      {Op::Set, 3, u"language"sv, u"en\0fr"sv, true},  // "en": the document's
      {Op::Set, 3, u"bold\0x"sv, u"on"sv, true},
      {Op::Number, 3, u"size"sv, {}, true},
      {Op::End, 3, {}, {}, true},
      {Op::Begin, 3, {}, {}, true},
      {Op::Set, 3, u"bold"sv, u"off"sv, true},  // on the run: the document holds "on"
      {Op::Set, 3, u"align"sv, u"left"sv, true},
      {Op::Set, 3, u"caps"sv, u""sv, true},
      {Op::End, 3, {}, {}, true},
      {Op::Add, 2, u"horizontal_pos"sv, u"12"sv, true},
      {Op::Add, 2, u"width"sv, u"40\0"sv, true},
      {Op::Add, 2, u"stylename"sv, u"Normal"sv, true},
      {Op::Set, 2, u"language"sv, u"fr"sv, false},  // the paragraph is closed
  };
  const auto write = [&](const char* path, bool ofForms) {
    const auto book = Export::CreateBook(path);
    const auto doc = book->CreateDoc(0);
    const auto story = doc->CreateStory(0);
    const auto para = story->CreatePara(0, -1);
    Ref<Export::IAttrs> run;
    // A place that holds one name, then another.
    std::u16string reused;
    for (const Step& step : steps) {
      if (step.node == 3 && step.op == Op::Begin) {
        const std::u16string text = u"x";
        run = para->PutUnicodes(text.c_str(), 2, -1);
      }
      Export::IAttrs& node = step.node == 0   ? static_cast<Export::IAttrs&>(*doc)
                             : step.node == 1 ? static_cast<Export::IAttrs&>(*story)
                             : step.node == 2 ? static_cast<Export::IAttrs&>(*para)
                                              : *run;
      const std::u16string name(step.name.substr(0, step.name.find(u'\0')));
      const std::u16string value(step.value.substr(0, step.value.find(u'\0')));
      reused.assign(step.name.begin(), step.name.end());
      const std::u16string_view place(reused.data(), step.name.size());
      switch (step.op) {
        case Op::Add:
          ofForms ? node.AddAttrOf(place, step.value) : node.AddAttr(name.c_str(), value.c_str());
          break;
        case Op::Set:
          EXPECT_EQ(ofForms ? node.SetAttrOf(step.name, step.value) : node.SetAttr(name.c_str(), value.c_str()),
                    step.taken)
              << Narrow(name.c_str());
          // Again through the place that held another name before.
          if (ofForms) EXPECT_EQ(node.SetAttrOf(place, step.value), step.taken);
          break;
        case Op::Number:
          EXPECT_TRUE(ofForms ? Export::SetNumericAttr(node, step.name, 24, false)
                              : Export::SetNumericAttr(node, name.c_str(), 24, false));
          break;
        case Op::Begin:
          node.Begin();
          break;
        case Op::End:
          node.End();
          run.Reset();
          break;
      }
    }
  };
  write("C:\\zero.kvl", false);
  write("C:\\known.kvl", true);
  const std::string zero = sandbox.ReadFile("C:\\zero.kvl");
  EXPECT_FALSE(zero.empty());
  EXPECT_TRUE(zero == sandbox.ReadFile("C:\\known.kvl"));

  const auto book = Import::OpenBookFile("C:\\known.kvl");
  ASSERT_TRUE(book);
  const auto para = book->OpenDoc(0)->OpenStory(0)->OpenPara(0);
  EXPECT_EQ(AttrOf(para->OpenRun(0), u"bold"), "on");
  EXPECT_EQ(AttrOf(para->OpenRun(1), u"bold"), "off");
  EXPECT_EQ(AttrOf(para->OpenRun(1), u"language"), "en");
  EXPECT_EQ(AttrOf(para, u"width"), "40");
  EXPECT_EQ(AttrOf(para, u"vertical_pos"), "0");
}

// A list of pairs set in one call writes and answers what setting its pairs
// one by one does, also when one list serves several books whose pools give
// the same texts other ids, when its values hold a NUL, when it names a
// pair twice, when a paragraph holds one of its names, and on nodes that
// cannot take a value.
TEST(DnKvlExport, AttrListsWriteWhatPairByPairSettingDoes) {
  Sandbox sandbox;
  using namespace std::string_view_literals;
  const std::vector<std::pair<std::u16string_view, std::u16string_view>> plain = {
      {u"bold"sv, u"on"sv}, {u"language"sv, u"en"sv}, {u"caps"sv, u""sv}, {u"size"sv, u"24"sv}};
  const std::vector<std::pair<std::u16string_view, std::u16string_view>> other = {
      {u"bold"sv, u"off"sv}, {u"language"sv, u"en\0fr"sv}, {u"underline"sv, u"single"sv}, {u"size"sv, u"24"sv}};
  const std::vector<std::pair<std::u16string_view, std::u16string_view>> twice = {
      {u"size"sv, u"24"sv}, {u"bold"sv, u"off"sv}, {u"language"sv, u"en"sv}, {u"bold"sv, u"on"sv}};
  const auto listOf = [](const auto& pairs) {
    Export::AttrList list;
    for (const auto& [name, value] : pairs) list.Add(name, value);
    return list;
  };
  const Export::AttrList plainList = listOf(plain);
  const Export::AttrList otherList = listOf(other);
  const Export::AttrList twiceList = listOf(twice);

  // Each book's own texts first, so that its pool numbers the lists' texts
  // in its own way.
  const auto write = [&](const char* path, const std::vector<std::u16string>& firstTexts, bool asLists) {
    std::vector<bool> answers;
    const auto set = [&](Export::IAttrs& node, const Export::AttrList& list, const auto& pairs) {
      if (asLists) {
        std::unique_ptr<bool[]> taken = std::make_unique<bool[]>(list.Size());
        node.SetAttrs(list, std::span<bool>(taken.get(), list.Size()));
        answers.insert(answers.end(), taken.get(), taken.get() + list.Size());
      } else {
        for (const auto& [name, value] : pairs) answers.push_back(node.SetAttrOf(name, value));
      }
    };
    const auto book = Export::CreateBook(path);
    const auto doc = book->CreateDoc(0);
    for (const std::u16string& text : firstTexts) doc->StringId(text.c_str());
    doc->AddAttr(u"language", u"en");
    const auto story = doc->CreateStory(0);
    for (int p = 0; p < 3; ++p) {
      const auto para = story->CreatePara(0, -1);
      // The last paragraph holds a value its runs' lists also name.
      if (p == 2) para->AddAttr(u"bold", u"off");
      const std::u16string text = u"x";
      for (const auto* list : {&plainList, &otherList, &plainList, &plainList, &twiceList, &twiceList}) {
        const Ref<Export::IAttrs> run = para->PutUnicodes(text.c_str(), 2, -1);
        run->Begin();
        set(*run, *list, list == &plainList ? plain : list == &otherList ? other : twice);
        run->End();
      }
      // Closed: nothing takes the values the paragraph does not hold.
      set(*para, otherList, other);
      // The story changes after the first paragraph only: the last two see
      // the same chain above them.
      if (p == 0) story->AddAttr(u"size", u"20");
    }
    // The book is written when its last node goes.
    return answers;
  };
  for (const auto& firstTexts : std::vector<std::vector<std::u16string>>{{}, {u"24", u"on", u"size"}, {u"off"}}) {
    const std::vector<bool> byPairs = write("C:\\pairs.kvl", firstTexts, false);
    EXPECT_EQ(write("C:\\lists.kvl", firstTexts, true), byPairs);
    EXPECT_TRUE(sandbox.ReadFile("C:\\pairs.kvl") == sandbox.ReadFile("C:\\lists.kvl")) << firstTexts.size();
    EXPECT_NE(std::find(byPairs.begin(), byPairs.end(), false), byPairs.end());
  }
  const auto book = Import::OpenBookFile("C:\\lists.kvl");
  ASSERT_TRUE(book);
  const auto para = book->OpenDoc(0)->OpenStory(0)->OpenPara(1);
  EXPECT_EQ(AttrOf(para->OpenRun(1), u"bold"), "off");
  EXPECT_EQ(AttrOf(para->OpenRun(2), u"size"), "24");
  EXPECT_EQ(AttrOf(para->OpenRun(1), u"language"), "en");
  const auto shadowed = book->OpenDoc(0)->OpenStory(0)->OpenPara(2);
  EXPECT_EQ(AttrOf(shadowed, u"bold"), "off");
  EXPECT_EQ(AttrOf(shadowed->OpenRun(2), u"bold"), "on");
  EXPECT_EQ(AttrOf(shadowed->OpenRun(3), u"bold"), "on");
}

TEST(DnKvlExport, StoredProjectsEmptyReplacedAndReadInBlocks) {
  Sandbox sandbox;
  const std::vector<unsigned char> first = sample_book::ProjectBytes(5, 3000);
  const std::vector<unsigned char> second = sample_book::ProjectBytes(6, 1);
  const std::vector<unsigned char> none;
  {
    const auto book = Export::CreateBook(kPath);
    sample_book::BytesSource empty(none);
    book->StoreQXP(0, &empty);
    sample_book::BytesSource replaced(first);
    book->StoreQXP(-4, &replaced);
    sample_book::BytesSource replacing(second, 1);
    book->StoreQXP(-4, &replacing);
    book->Close();
  }
  const auto book = Import::OpenBookFile(kPath);
  sample_book::BytesSink empty;
  book->LoadQXP(0, &empty);
  EXPECT_TRUE(empty.bytes.empty());
  sample_book::BytesSink replaced;
  book->LoadQXP(-4, &replaced);
  EXPECT_EQ(replaced.bytes, second);
}

TEST(DnKvlExport, NullArgumentsAreRefused) {
  Sandbox sandbox;
  const auto book = Export::CreateBook(kPath);
  const auto para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
  EXPECT_EQ(ErrorOf([&] { book->StoreQXP(1, nullptr); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(ErrorOf([&] { para->PutUnicodes(nullptr, 4, -1); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(ErrorOf([&] { para->PutMultibytes(nullptr, 1, -1); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(ErrorOf([&] { para->PutWideMultibytes(nullptr, 2, -1); }), kvl::OLE_ErrorInvalidArgument);
  // Nothing to read is not an error.
  EXPECT_EQ(ErrorOf([&] { para->PutUnicodes(nullptr, 1, -1); }), 0);
  EXPECT_EQ(ErrorOf([&] { para->PutMultibytes(nullptr, 0, -1); }), 0);
  EXPECT_EQ(book->StringId(nullptr), -1);
}

TEST(DnKvlExport, CloseWaitsForEveryNodeAndEndsTheBook) {
  Sandbox sandbox;
  const auto book = Export::CreateBook(kPath);
  {
    const auto style = book->CreateDoc(0)->CreateStyle(0, 1, -1);
    EXPECT_EQ(ErrorOf([&] { book->Close(); }), kvl::OLE_ErrorAccessDenied);
  }
  EXPECT_EQ(ErrorOf([&] { book->Close(); }), 0);
  EXPECT_EQ(ErrorOf([&] { book->Close(); }), 0);
  EXPECT_EQ(ErrorOf([&] { book->CreateDoc(0); }), kvl::OLE_ErrorReverted);
  const std::vector<unsigned char> nothing;
  sample_book::BytesSource none(nothing);
  EXPECT_EQ(ErrorOf([&] { book->StoreQXP(1, &none); }), kvl::OLE_ErrorReverted);
  EXPECT_TRUE(Import::OpenBookFile(kPath)->OpenDoc(0));
}

TEST(DnKvlExport, CloseRaisesAWriteThatFailed) {
  Sandbox sandbox;
  const auto book = Export::CreateBook(kPath);
  {
    const auto para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
    para->AddAttr(u"language", u"en");
    para->PutUnicodes(u"text", 8, -1);
    xtplatform::GetHooks().FailNext(xtplatform::FileOp::StorageWrite, 1 << 20, ERROR_DISK_FULL);
  }
  EXPECT_EQ(ErrorOf([&] { book->Close(); }), kvl::OLE_ErrorMediumFull);
  xtplatform::GetHooks().Reset();
}

}  // namespace
