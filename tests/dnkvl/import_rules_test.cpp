// The import interface's rules: children by index, attribute look-ups along
// node and set levels, numbers in attributes, how a run's kind is chosen
// and how its items are read. Books with set-level attributes or runs of
// two contents are written with the record processors, since the export
// interface never writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dnkvl_test_support.h"
#include "kvl/code_file.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

using namespace dnkvl_test;
namespace names = kvl::names;
using testing_support::Sandbox;
namespace Export = DN_KVL::Export;
namespace Import = DN_KVL::Import;

constexpr const char* kPath = "C:\\import.kvl";

// One document, one story, one paragraph with one run holding both an
// 8-bit and a UTF-16 text, and "level" defined on the paragraphs set, the
// story and the stories set.
void WriteWithProcessors() {
  const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
  const auto storage = kvl::CreateKVL2(file, false);
  kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
  const kvl::OLEStorage templates(storage->PrivateDataStorage(), kvl::names::ExportTemplates, kvl::CD_OpenCreate);
  auto& pool = book.StringsMap();
  {
    kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
    kvl::KVL_Document_Out2 doc(docs.CreateElement(0));
    kvl::KVL_StoriesSet_Out2 stories(doc.CreateStoriesSet(names::StoriesSet), names::Story);
    stories.AttrsSet().AddAttr(u"level", u"stories set", pool);
    stories.AttrsSet().AddAttr(u"only_on_set", u"yes", pool);
    stories.SaveAttrsSet(names::Attrs);
    kvl::KVL_Story_Out2 story(stories.CreateElement(0));
    story.AttrsSet().AddAttr(u"level", u"story", pool);
    story.SaveAttrsSet(names::Attrs);
    kvl::KVL_ParagraphsSet_Out2 paras(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
    paras.AttrsSet().AddAttr(u"level", u"paragraphs set", pool);
    paras.SaveAttrsSet(names::Attrs);
    kvl::KVL_Paragraph_Out2 para(paras.CreateElement(0));
    kvl::KVL_UnicodesRun_Out2 run(para.CreateTextRun(0, names::TextRun));
    const std::uint16_t units[] = {u'w', u'i', u'd', u'e'};
    dynamic_cast<kvl::outstream<std::uint16_t>&>(*run.CreateUnicodes(names::Unicodes)).PutData(units, 4);
    kvl::KVL_MultibytesRun_Out2 bytes(para.CreateTextRun(0, names::TextRun));
    dynamic_cast<kvl::outstream<char>&>(*bytes.CreateMultibytes(names::Multibytes)).PutData("narrow", 6);
    // A run without content; it and the paragraph override values that
    // sets above them define.
    kvl::KVL_TextRun_Out2 empty(para.CreateTextRun(1, names::TextRun));
    empty.AttrsSet().AddAttr(u"level", u"run", pool);
    empty.SaveAttrsSet(names::Attrs);
    para.AttrsSet().AddAttr(u"italic", u"on", pool);
    para.SaveAttrsSet(names::Attrs);
  }
  book.AttrsSet().AddAttr(u"only_on_book", u"yes", pool);
  book.SaveAttrsSet(names::Attrs);
  book.Finish();
}

std::string ReadAll(Import::IRun& run) {
  std::string out;
  alignas(4) unsigned char item[16];
  while (run.Get(item) == 1) out += static_cast<char>(item[0]);
  return out;
}

TEST(DnKvlImport, AttributesFollowNodesAndTheirSets) {
  Sandbox sandbox;
  WriteWithProcessors();
  const auto book = Import::OpenBookFile(kPath);
  ASSERT_TRUE(book);
  const auto doc = book->OpenDoc(0);
  const auto story = doc->OpenStory(0);
  const auto para = story->OpenPara(0);
  const auto run = para->OpenRun(0);
  ASSERT_TRUE(run);
  // The set a node's children live in answers before the node itself.
  EXPECT_EQ(Narrow(doc->GetAttr(u"level")), "stories set");
  EXPECT_EQ(Narrow(story->GetAttr(u"level")), "paragraphs set");
  EXPECT_EQ(Narrow(para->GetAttr(u"level")), "paragraphs set");
  EXPECT_EQ(Narrow(run->GetAttr(u"level")), "paragraphs set");
  // Book and default attributes reach every node.
  for (const Ref<Import::ICommon>& node : {Ref<Import::ICommon>(book), Ref<Import::ICommon>(doc),
                                          Ref<Import::ICommon>(story), Ref<Import::ICommon>(para),
                                          Ref<Import::ICommon>(run)}) {
    EXPECT_EQ(Narrow(node->GetAttr(u"only_on_book")), "yes");
    EXPECT_EQ(Narrow(node->GetAttr(u"direction")), "left-to-right");
    EXPECT_EQ(node->GetAttr(u"absent"), nullptr);
    EXPECT_EQ(node->GetAttr(nullptr), nullptr);
  }
  EXPECT_EQ(Narrow(run->GetAttr(u"only_on_set")), "yes");
  EXPECT_EQ(book->GetAttr(u"only_on_set"), nullptr);
  // A node's own value goes before every set above it, and only for it
  // and what it holds.
  const auto other = para->OpenRun(1);
  EXPECT_EQ(Narrow(other->GetAttr(u"level")), "run");
  EXPECT_EQ(Narrow(run->GetAttr(u"level")), "paragraphs set");
  EXPECT_EQ(Narrow(para->GetAttr(u"italic")), "on");
  EXPECT_EQ(Narrow(other->GetAttr(u"italic")), "on");
  EXPECT_EQ(Narrow(story->GetAttr(u"italic")), "off");
}

TEST(DnKvlImport, AttributesByIdAnswerAsByName) {
  Sandbox sandbox;
  WriteWithProcessors();
  const auto book = Import::OpenBookFile(kPath);
  const auto doc = book->OpenDoc(0);
  const auto story = doc->OpenStory(0);
  const auto para = story->OpenPara(0);
  const auto run = para->OpenRun(0);
  // The pool holds "level" for the nodes' values and "stories set" only as a
  // value: a value's id names no attribute.
  const auto other = para->OpenRun(1);
  for (const char16_t* name : {u"level", u"only_on_book", u"only_on_set", u"direction", u"italic", u"stories set"}) {
    const std::int32_t id = book->StringId(name);
    ASSERT_NE(id, -1) << Narrow(name);
    for (const Ref<Import::ICommon>& node : {Ref<Import::ICommon>(book), Ref<Import::ICommon>(doc),
                                            Ref<Import::ICommon>(story), Ref<Import::ICommon>(para),
                                            Ref<Import::ICommon>(run), Ref<Import::ICommon>(other)}) {
      EXPECT_EQ(Narrow(node->GetAttrById(id)), Narrow(node->GetAttr(name))) << Narrow(name);
    }
  }
  EXPECT_EQ(run->GetAttrById(-1), nullptr);
  EXPECT_EQ(run->GetAttrById(1 << 30), nullptr);
  // Many at once, ids the pool lacks among them, as one by one; then other
  // names, and the first ones again, of the same nodes.
  std::vector<std::int32_t> ids{-1, 1 << 30};
  for (const char16_t* name : {u"level", u"only_on_book", u"only_on_set", u"italic", u"stories set"}) {
    ids.push_back(book->StringId(name));
  }
  std::vector<std::int32_t> others{book->StringId(u"direction"), book->StringId(u"italic")};
  for (const std::vector<std::int32_t>* asked : {&ids, &others, &ids}) {
    for (const Ref<Import::ICommon>& node : {Ref<Import::ICommon>(book), Ref<Import::ICommon>(story),
                                            Ref<Import::ICommon>(para), Ref<Import::ICommon>(run),
                                            Ref<Import::ICommon>(other)}) {
      std::vector<const char16_t*> values(asked->size(), u"unset");
      node->GetAttrsById(*asked, values.data());
      for (std::size_t k = 0; k < asked->size(); ++k) EXPECT_EQ(values[k], node->GetAttrById((*asked)[k])) << k;
    }
  }
  std::int32_t value = 7;
  EXPECT_FALSE(run->GetNumericAttrById(-1, value));
  EXPECT_FALSE(run->GetNumericAttrById(book->StringId(u"level"), value));
  EXPECT_EQ(value, 7);
}

// A name the pool took in after thousands of values has an id far past
// the others: it is found as well.
TEST(DnKvlImport, AttributesByIdOfNamesTakenInLate) {
  Sandbox sandbox;
  {
    const auto book = Export::CreateBook(kPath);
    for (int i = 0; i < 5000; ++i) {
      const std::string value = std::to_string(i);
      book->AddAttr(u"early", std::u16string(value.begin(), value.end()).c_str());
    }
    book->AddAttr(u"late", u"yes");
    book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1)->PutUnicodes(u"text", 8, -1);
    book->Close();
  }
  const auto book = Import::OpenBookFile(kPath);
  const auto para = book->OpenDoc(0)->OpenStory(0)->OpenPara(0);
  const auto run = para->OpenRun(0);
  const std::int32_t late = book->StringId(u"late");
  ASSERT_GT(late, 5000);
  for (const Ref<Import::ICommon>& node : {Ref<Import::ICommon>(book), Ref<Import::ICommon>(para),
                                          Ref<Import::ICommon>(run)}) {
    EXPECT_EQ(Narrow(node->GetAttrById(late)), "yes");
    EXPECT_EQ(Narrow(node->GetAttrById(book->StringId(u"early"))), "4999");
    EXPECT_EQ(node->GetAttrById(late + 1), nullptr);
  }
}

TEST(DnKvlImport, ChildrenByIndexEndWithNull) {
  Sandbox sandbox;
  WriteWithProcessors();
  const auto book = Import::OpenBookFile(kPath);
  EXPECT_TRUE(book->OpenDoc(0));
  EXPECT_FALSE(book->OpenDoc(1));
  EXPECT_FALSE(book->OpenDoc(-1));
  const auto doc = book->OpenDoc(0);
  EXPECT_FALSE(doc->OpenStory(1));
  const auto para = doc->OpenStory(0)->OpenPara(0);
  EXPECT_FALSE(doc->OpenStory(0)->OpenPara(1));
  EXPECT_TRUE(para->OpenRun(1));
  EXPECT_FALSE(para->OpenRun(2));
}

TEST(DnKvlImport, RunKindsAndItems) {
  Sandbox sandbox;
  WriteWithProcessors();
  const auto para = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0)->OpenPara(0);
  const auto both = para->OpenRun(0);
  EXPECT_EQ(both->Kind(), Import::RunMultibytes);  // the 8-bit text wins
  EXPECT_EQ(both->StyleRef(), -1);
  EXPECT_EQ(ReadAll(*both), "narrow");
  EXPECT_EQ(both->Get(nullptr), 0);
  const auto empty = para->OpenRun(1);
  EXPECT_EQ(empty->Kind(), Import::RunNone);
  unsigned char item[16];
  EXPECT_EQ(empty->Get(item), 0);
}

// A field that only a later folder holds is found there, whichever runs
// were read before.
TEST(DnKvlImport, FieldsHeldByLaterFoldersOnlyAreRead) {
  Sandbox sandbox;
  {
    const auto book = Export::CreateBook(kPath);
    {
      const auto story = book->CreateDoc(0)->CreateStory(0);
      story->CreatePara(0, -1)->PutUnicodes(u"wide", 8, -1);
      story->CreatePara(1, -1)->PutMultibytes("narrow", 6, 7);
    }
    book->Close();
  }
  const auto story = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0);
  const auto wide = story->OpenPara(0)->OpenRun(0);
  EXPECT_EQ(wide->Kind(), Import::RunUnicodes);
  EXPECT_EQ(wide->StyleRef(), -1);
  const auto narrow = story->OpenPara(1)->OpenRun(0);
  EXPECT_EQ(narrow->Kind(), Import::RunMultibytes);
  EXPECT_EQ(narrow->StyleRef(), 7);
  EXPECT_EQ(ReadAll(*narrow), "narrow");
}

// The columns of a bundle as given, each a field of longs (or of shorts,
// which a reader of longs leaves out).
class Columns final : public kvl::KVL_OutFolderProcessor {
 public:
  struct Column {
    const char* name;
    std::vector<std::int32_t> values;
    bool shorts = false;
  };
  explicit Columns(std::vector<Column> columns) : m_columns(std::move(columns)) {}
  void Call(kvl::KVL_OutFolder& folder) override {
    for (const Column& column : m_columns) {
      if (column.shorts) {
        const std::vector<std::int16_t> shorts(column.values.begin(), column.values.end());
        folder.WriteField(typeid(std::int16_t), column.name, 0, shorts.data(),
                          static_cast<std::uint32_t>(shorts.size()));
      } else {
        folder.WriteField(typeid(std::int32_t), column.name, 0, column.values.data(),
                          static_cast<std::uint32_t>(column.values.size()));
      }
    }
  }

 private:
  std::vector<Column> m_columns;
};

std::vector<std::int32_t> Count(std::int32_t from, std::int32_t count) {
  std::vector<std::int32_t> values;
  for (std::int32_t i = 0; i < count; ++i) values.push_back(from + i % 7);
  return values;
}

// A run's records as a bundle of them gives them: a column absent or of
// another type leaving that field at its initial value, and a bundle
// without its key column no content at all. Columns present that hold
// different counts are damage, reported where the read meets it. Short
// bundles and long ones (read on as they are asked for) alike.
TEST(DnKvlImport, RunsOfRecordsGiveWhatTheirBundlesHold) {
  Sandbox sandbox;
  using Column = Columns::Column;
  const auto refPoints = [](std::vector<std::int32_t> ids, std::vector<std::int32_t> types,
                            std::vector<std::int32_t> refs) {
    return std::vector<Column>{{"m_ObjectFolderID", std::move(ids)},
                               {"m_ObjectTypeRef", std::move(types)},
                               {"m_RefTypeRef", std::move(refs)}};
  };
  const struct {
    const char* what;
    const char* bundle;
    std::vector<Column> columns;
    std::int32_t kind;
    std::vector<std::int32_t> expected;  // the records' fields, one after another
    int error = 0;
  } cases[] = {
      {"two records", names::RefPoints, refPoints({7, 8}, {1, -1}, {2, 3}), Import::RunRefPoints, {7, 1, 2, 8, -1, 3}},
      {"columns of unequal length", names::RefPoints, refPoints({7, 8, 9}, {1, 2}, {3, 4, 5}), Import::RunRefPoints,
       {}, kvl::CF_ErrorShortRead},
      {"a column past the key column", names::RefPoints, refPoints({7, 8}, {1, 2}, {3, 4, 5}), Import::RunRefPoints,
       {}, kvl::CF_ErrorShortRead},
      {"no records", names::RefPoints, refPoints({}, {}, {}), Import::RunRefPoints, {}},
      {"the key column alone", names::PlaceHolders, {{"m_ObjectFolderID", {5, 6}}}, Import::RunPlaceHolders,
       {5, -1, 6, -1}},
      {"a column of shorts", names::SpecialChars, {{"m_NameRef", {1, 2}}, {"m_DataRef", {3, 4}, true}},
       Import::RunSpecialChars, {1, -1, 2, -1}},
      {"without the key column", names::SpecialChars, {{"m_DataRef", {3, 4}}}, Import::RunNone, {}},
      {"a long key column", names::RefPoints, refPoints(Count(100, 300), {1, 2}, {3, 4}), Import::RunRefPoints,
       {100, 1, 3, 101, 2, 4}, kvl::CF_ErrorShortRead},
      {"long columns, one short by one", names::RefPoints, refPoints(Count(100, 300), Count(0, 300), Count(0, 299)),
       Import::RunRefPoints, {}, kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
      const auto storage = kvl::CreateKVL2(file, false);
      kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
      const kvl::OLEStorage templates(storage->PrivateDataStorage(), names::ExportTemplates, kvl::CD_OpenCreate);
      {
        kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
        kvl::KVL_Document_Out2 doc(docs.CreateElement(0));
        kvl::KVL_StoriesSet_Out2 stories(doc.CreateStoriesSet(names::StoriesSet), names::Story);
        kvl::KVL_Story_Out2 story(stories.CreateElement(0));
        kvl::KVL_ParagraphsSet_Out2 paras(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
        kvl::KVL_Paragraph_Out2 para(paras.CreateElement(0));
        Columns columns(c.columns);
        para.CreateTextRun(0, names::TextRun)->ProcessFolder(columns, c.bundle, 0);
        // A long bundle's records come one at a time, the run's other
        // items on from there.
        Columns many(refPoints(Count(1, 300), Count(0, 300), Count(-1, 300)));
        para.CreateTextRun(1, names::TextRun)->ProcessFolder(many, names::RefPoints, 0);
      }
      book.Finish();
    }
    const auto para = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0)->OpenPara(0);
    alignas(4) std::int32_t item[4];
    std::vector<std::int32_t> read;
    EXPECT_EQ(ErrorOf([&] {
                const auto run = para->OpenRun(0);
                EXPECT_EQ(run->Kind(), c.kind);
                for (std::int32_t size; (size = run->Get(item)) != 0;) read.insert(read.end(), item, item + size / 4);
                EXPECT_EQ(run->Get(item), 0);
              }),
              c.error);
    // Damage met in a long bundle ends the read after the records before it.
    if (c.error == 0) EXPECT_EQ(read, c.expected);
    if (c.error != 0) EXPECT_TRUE(read.size() >= c.expected.size() &&
                                  std::equal(c.expected.begin(), c.expected.end(), read.begin()));
    const auto many = para->OpenRun(1);
    ASSERT_EQ(many->Kind(), Import::RunRefPoints);
    std::int32_t records = 0;
    for (std::int32_t size; (size = many->Get(item)) != 0; ++records) {
      ASSERT_EQ(size, 12);
      EXPECT_EQ(item[0], 1 + records % 7);
    }
    EXPECT_EQ(records, 300);
  }
}

TEST(DnKvlImport, LongRunsAreReadUnitByUnit) {
  Sandbox sandbox;
  std::u16string text(2500, u'x');
  text[999] = u'a';
  text[1000] = u'b';
  text[2499] = u'z';
  {
    const auto book = Export::CreateBook(kPath);
    book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1)->PutUnicodes(text.c_str(), 5000, -1);
    book->Close();
  }
  const auto run = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  std::u16string read;
  std::uint16_t unit = 0;
  for (std::int32_t size; (size = run->Get(&unit)) != 0;) {
    ASSERT_EQ(size, 2);
    read += static_cast<char16_t>(unit);
  }
  EXPECT_TRUE(read == text);
  EXPECT_EQ(run->Get(&unit), 0);

  // In blocks, across the run's buffer, and on from where Get stopped.
  const auto again = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  ASSERT_EQ(again->Get(&unit), 2);
  read.assign(1, static_cast<char16_t>(unit));
  char16_t block[333];
  for (std::int32_t got; (got = again->GetUnits(block, 333)) != 0;) {
    ASSERT_GT(got, 0);
    ASSERT_LE(got, 333);
    read.append(block, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(read == text);
  EXPECT_EQ(again->GetUnits(block, 333), 0);
  EXPECT_EQ(again->Get(&unit), 0);
}

TEST(DnKvlImport, UnitsInBlocksOnlyFromRunsOfUnits) {
  Sandbox sandbox;
  WriteWithProcessors();
  const auto para = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0)->OpenPara(0);
  char16_t block[8];
  EXPECT_EQ(para->OpenRun(0)->GetUnits(block, 8), -1);  // 8-bit text
  EXPECT_EQ(para->OpenRun(1)->GetUnits(block, 8), -1);  // no content
  {
    const auto book = Export::CreateBook("C:\\wide.kvl");
    book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1)->PutUnicodes(u"wide", 8, -1);
    book->Close();
  }
  const auto run = Import::OpenBookFile("C:\\wide.kvl")->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  EXPECT_EQ(run->GetUnits(block, 0), 0);
  EXPECT_EQ(run->GetUnits(nullptr, 8), 0);
  EXPECT_EQ(run->GetUnits(block, 3), 3);
  EXPECT_EQ(std::u16string(block, 3), u"wid");
  EXPECT_EQ(run->GetUnits(block, 8), 1);
  EXPECT_EQ(block[0], u'e');
  EXPECT_EQ(run->GetUnits(block, 8), 0);
}

TEST(DnKvlImport, NumericAttributes) {
  Sandbox sandbox;
  const struct {
    const char16_t* text;
    bool found;
    std::int32_t value;
  } cases[] = {
      {u"0xff", true, 255}, {u"255", true, 255}, {u"-12", true, -12},
      {u"abc", false, 0},   {u"", false, 0},     {u"0x", true, 0},
      {u"0xg1", true, 0},
  };
  {
    const auto book = Export::CreateBook(kPath);
    int i = 0;
    for (const auto& c : cases) book->AddAttr((u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i++))).c_str(), c.text);
    book->Close();
  }
  const auto book = Import::OpenBookFile(kPath);
  int i = 0;
  for (const auto& c : cases) {
    const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i++));
    std::int32_t value = 0;
    EXPECT_EQ(book->GetNumericAttr(name.c_str(), value), c.found) << Narrow(c.text);
    if (c.found) {
      EXPECT_EQ(value, c.value) << Narrow(c.text);
    }
  }
  std::int32_t value = 0;
  EXPECT_FALSE(book->GetNumericAttr(u"not there", value));
}

}  // namespace
