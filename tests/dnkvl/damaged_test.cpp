// Containers the import must refuse, and stored projects it must not pass
// on as whole: missing parts, damaged or cut compressed data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <vector>

#include "dnkvl_test_support.h"
#include "kvl/code_file.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_stream.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

using namespace dnkvl_test;
namespace names = kvl::names;
using testing_support::Sandbox;
namespace Import = DN_KVL::Import;

// One container path is reused by every case, and each case rewrites the file at it before
// opening.
constexpr const char* kPath = "C:\\damaged.kvl";

std::vector<unsigned char> Compressed(const std::vector<unsigned char>& bytes) {
  // compress2 produces a zlib stream, so its last 4 bytes are the Adler-32 checksum that the
  // checksum cases cut or damage. The buffer is sized by compressBound and then trimmed.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION), Z_OK);
  out.resize(size);
  return out;
}

// A container whose project 1 is stored as the given bytes, as they are.
void WriteWithProject(const std::vector<unsigned char>& stored) {
  // Builds a KVL2 code file with a book and a documents set, and stores the given bytes unchanged
  // as stream "1" in the ExportTemplates storage of its private data.
  const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
  const auto storage = kvl::CreateKVL2(file, false);
  kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
  book.CreateDocumentsSet(names::DocumentsSet);
  const kvl::OLEStorage templates(storage->PrivateDataStorage(), kvl::names::ExportTemplates, kvl::CD_OpenCreate);
  kvl::OLEStream stream(templates, u"1", kvl::CD_OpenCreate);
  stream.PutData(stored.data(), static_cast<std::uint32_t>(stored.size()));
  book.Finish();
}

TEST(DnKvlDamaged, StoredProjectsThatAreNotWholeAreRaised) {
  Sandbox sandbox;
  const std::vector<unsigned char> project = sample_book::ProjectBytes(1, 20000);
  const std::vector<unsigned char> whole = Compressed(project);
  std::vector<unsigned char> badChecksum = whole;
  // Flipping bits of the last byte damages the checksum only.
  badChecksum.back() ^= 0x55;
  const struct {
    const char* what;
    std::vector<unsigned char> stored;
    std::int32_t id;
    int error;
  } cases[] = {
      {"whole", whole, 1, 0},
      {"cut in the middle",
       {whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)},
       1,
       kvl::LZ_ErrorBuffer},
      {"checksum cut off", {whole.begin(), whole.end() - 4}, 1, kvl::LZ_ErrorBuffer},
      {"empty stream", {}, 1, kvl::LZ_ErrorBuffer},
      {"bad checksum", badChecksum, 1, kvl::LZ_ErrorData},
      {"not compressed", project, 1, kvl::LZ_ErrorData},
      {"no such id", whole, 2, kvl::OLE_ErrorNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites the whole container, so the project from one case cannot leak into the
    // next.
    WriteWithProject(c.stored);
    const auto book = Import::OpenBookFile(kPath);
    ASSERT_TRUE(book);
    sample_book::BytesSink sink;
    EXPECT_EQ(ErrorOf([&] { book->LoadQXP(c.id, &sink); }), c.error);
    if (c.error == 0) {
      // Only the whole case delivers bytes, and they must equal the project before compression.
      EXPECT_EQ(sink.bytes, project);
    }
  }
  const auto book = Import::OpenBookFile(kPath);
  // The file still holds the last case, whose project 1 is whole, so the null sink alone causes
  // the invalid-argument error.
  EXPECT_EQ(ErrorOf([&] { book->LoadQXP(1, nullptr); }), kvl::OLE_ErrorInvalidArgument);
}

TEST(DnKvlDamaged, ContainersWithoutTheirPartsAreRefused) {
  Sandbox sandbox;
  using Make = std::function<void()>;
  // Each Make leaves a different incomplete container at kPath.
  const Make notCompound = [&] { sandbox.WriteFile(kPath, "this is not a compound file"); };
  const Make emptyFile = [&] { sandbox.WriteFile(kPath, ""); };
  const Make noCodeFile = [] {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    kvl::OLEStorage(file, u"Other", kvl::CD_OpenCreate);
  };
  const Make noBook = [] {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    // The code file holds a root folder finished with nothing in it. This opens as no book without
    // an error.
    kvl::CreateKVL2(file, false)->CreateRootFolder()->FinishContainer();
  };
  const Make noPrivateData = [] {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    kvl::KVL_Book_Out2 book(kvl::CreateKVL2(file, false)->CreateRootFolder());
    book.Finish();
  };
  const Make noTemplates = [] {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    const auto storage = kvl::CreateKVL2(file, false);
    kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
    // The private data storage is created, but it never gets an ExportTemplates storage.
    storage->PrivateDataStorage();
    book.Finish();
  };
  const Make cutFile = [&] {
    sample_book::Write(kPath, 4096);
    const std::string bytes = sandbox.ReadFile(kPath);
    // Half of a valid sample book, so the compound file's structures end partway.
    sandbox.WriteFile(kPath, bytes.substr(0, bytes.size() / 2));
  };
  const struct {
    const char* what;
    Make make;
    int error;  // 0: opens as no book
  } cases[] = {
      {"missing file", [] {}, kvl::OLE_ErrorNotFound},
      {"not a compound file", notCompound, kvl::OLE_ErrorOldFormat},
      {"empty file", emptyFile, kvl::OLE_ErrorOldFormat},
      {"no code file", noCodeFile, kvl::OLE_ErrorNotFound},
      {"code file without a book", noBook, 0},
      {"no private data", noPrivateData, kvl::OLE_ErrorNotFound},
      {"no project storage", noTemplates, kvl::OLE_ErrorNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's file, so every case starts from nothing and "missing file" finds
    // no file.
    std::filesystem::remove(sandbox.Native(kPath));
    c.make();
    Ref<Import::IBook> book;
    EXPECT_EQ(ErrorOf([&] { book = Import::OpenBookFile(kPath); }), c.error);
    // The book stays null in every case, including the one that opens without an error.
    EXPECT_FALSE(book);
  }
  // A cut file fails somewhere on the way, with the library's error and
  // never otherwise.
  std::filesystem::remove(sandbox.Native(kPath));
  cutFile();
  // The cut may be noticed while opening or only while Describe walks the book. The test requires
  // only that some nonzero error appears somewhere.
  EXPECT_NE(ErrorOf([&] {
              const auto book = Import::OpenBookFile(kPath);
              if (book) sample_book::Describe(*book);
            }),
            0);
}

// The ids of the texts "name" and "value" in the pool of a book, after the
// default attributes' texts.
struct Ids {
  std::int32_t name;
  std::int32_t value;
};
// Fills a fresh pool with the default attributes and then release_number and build_number, and
// reads the ids of "name" and "value". WriteWithIds asserts that a new book's pool gives the same
// two ids.
Ids PoolIds() {
  kvl::KVL_StringsMap pool;
  kvl::KVL_AttrsSet defaults;
  defaults.SetDefaultValues(pool);
  defaults.AddAttr(u"release_number", u"1", pool);
  defaults.AddAttr(u"build_number", u"2", pool);
  return {pool[u"name"], pool[u"value"]};
}

// A book whose one run is a special character naming the pool ids given,
// and whose paragraph stores the attribute pair of ids given.
void WriteWithIds(kvl::CF_SpecialChar special, kvl::CF_Attr attr) {
  const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
  const auto storage = kvl::CreateKVL2(file, false);
  kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
  // The ExportTemplates storage is created, because a container without it is refused on opening,
  // as the noTemplates case shows.
  const kvl::OLEStorage templates(storage->PrivateDataStorage(), names::ExportTemplates, kvl::CD_OpenCreate);
  auto& pool = book.StringsMap();
  // If the book's pool stopped matching PoolIds, the cases would test the wrong ids. The write
  // stops here instead.
  ASSERT_EQ(pool[u"name"], PoolIds().name);
  ASSERT_EQ(pool[u"value"], PoolIds().value);
  {
    // Builds one chain of document, story and paragraph, each at index 0, matching the path the
    // test opens.
    kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
    kvl::KVL_Document_Out2 doc(docs.CreateElement(0));
    kvl::KVL_StoriesSet_Out2 stories(doc.CreateStoriesSet(names::StoriesSet), names::Story);
    kvl::KVL_Story_Out2 story(stories.CreateElement(0));
    kvl::KVL_ParagraphsSet_Out2 paras(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
    kvl::KVL_Paragraph_Out2 para(paras.CreateElement(0));
    const auto attrs = para.Folder()->CreateBundle(kvl::KVL_Attr_Rec(), names::Attrs, 0);
    attrs->Put(kvl::KVL_Attr_Rec_Out(attr));
    kvl::KVL_SpecialCharsRun_Out2 run(para.CreateTextRun(0, names::TextRun));
    run.CreateSpecialChars(names::SpecialChars)->Put(kvl::KVL_SpecialChar_Rec_Out(special));
  }
  // The inner scope closes before Finish, so every nested writer is destroyed first.
  book.Finish();
}

// The import reads a node's attributes and a run's records whole: a string
// id the pool does not hold is damage, never a text that is not there.
TEST(DnKvlDamaged, StringIdsThePoolDoesNotHoldAreDamage) {
  Sandbox sandbox;
  // Structured bindings take the two ids in field order: name, then value.
  const auto [name, value] = PoolIds();
  const struct {
    const char* what;
    kvl::CF_SpecialChar special;
    kvl::CF_Attr attr;
    int openError;  // opening the paragraph
    int readError;  // reading the run
  } cases[] = {
      {"whole", {name, value}, {name, value}, 0, 0},
      {"a record naming no string", {-1, -1}, {name, value}, 0, 0},
      {"an attribute name the pool lacks", {name, value}, {99, value}, kvl::CF_ErrorShortRead, 0},
      {"an attribute value the pool lacks", {name, value}, {name, 38}, kvl::CF_ErrorShortRead, 0},
      {"an attribute value of -1", {name, value}, {name, -1}, kvl::CF_ErrorShortRead, 0},
      {"a record's name the pool lacks", {99, value}, {name, value}, 0, kvl::CF_ErrorShortRead},
      {"a record's data the pool lacks", {name, -2}, {name, value}, 0, kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWithIds(c.special, c.attr);
    const auto story = Import::OpenBookFile(kPath)->OpenDoc(0)->OpenStory(0);
    Ref<Import::IPara> para;
    // A bad id in the paragraph's attribute pair fails opening the paragraph. A bad id in a run's
    // record fails only when that record is read. A record with −1 for both ids passes.
    EXPECT_EQ(ErrorOf([&] { para = story->OpenPara(0); }), c.openError);
    // Once opening fails, there is no paragraph to read further.
    if (!para) continue;
    // The attribute pair resolves through the pool to the text "value".
    EXPECT_EQ(std::u16string(para->GetAttr(u"name")), u"value");
    const auto run = para->OpenRun(0);
    alignas(4) unsigned char item[16];
    // A successful read of the one record returns 8. The aligned 16-byte buffer leaves room to
    // spare.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(run->Get(item), 8); }), c.readError);
  }
}

}  // namespace
