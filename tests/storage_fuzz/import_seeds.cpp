// Seeds of the import target: whole containers written through the export
// interface, the sample book with a small big project, an empty book and two
// small ones that mutations get through quickly.
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "kvl/dn_kvl.h"
#include "sample_book.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

using namespace DN_KVL::Export;

constexpr std::uint32_t kSampleProjectBytes = 4096;

void StoreProject(IBook& book, std::int32_t id, std::uint32_t size) {
  const auto bytes = sample_book::ProjectBytes(id, size);
  sample_book::BytesSource source(bytes);
  book.StoreQXP(id, &source);
}

// One document, story, paragraph and text run, and both projects.
void WriteOneRunBook(const char* path) {
  const Ref<IBook> book = CreateBook(path);
  book->AddAttr(u"maxuniqID", u"7");
  {
    const auto doc = book->CreateDoc(0);
    doc->AddAttr(u"language", u"en");
    doc->CreateStyle(0, 0, -1)->AddAttr(u"font_name", u"Serif");
    const auto para = doc->CreateStory(0)->CreatePara(0, 0);
    para->AddAttr(u"codepage", u"0x4E4");
    para->PutUnicodes(u"Hi \u20AC", 8, 0)->AddAttr(u"bold", u"on");
  }
  StoreProject(*book, 1, 5);
  StoreProject(*book, 2, 300);
  book->Close();
}

// One paragraph holding each kind of record run and an 8-bit run, with
// numeric attributes set while open; no projects.
void WriteRecordsBook(const char* path) {
  const Ref<IBook> book = CreateBook(path);
  {
    const auto story = book->CreateDoc(0)->CreateStory(0);
    story->AddAttr(u"story_id", u"3");
    const auto para = story->CreatePara(0, -1);
    para->Begin();
    SetNumericAttr(*para, u"codepage", 932, true);
    SetNumericAttr(*para, u"release_number", -2, false);
    para->End();
    AddSpecialCharRecord(para->CreateSpecialCharsRun(1), u"tab", u"\t");
    AddRefPointRecord(para->CreateRefPointsRun(-1), 4, u"start");
    AddPlaceHolderRecord(para->CreatePlaceHoldersRun(2), 12, u"picture");
    para->PutMultibytes("abc", 3, -1);
  }
  book->Close();
}

}  // namespace

std::vector<std::string> ImportSeeds() {
  std::vector<std::string> seeds;
  const auto add = [&](auto&& write) {
    write(OutputPath().c_str());
    seeds.push_back(ReadOutputFile());
  };
  add([](const char* path) { sample_book::Write(path, kSampleProjectBytes); });
  add([](const char* path) { CreateBook(path)->Close(); });
  add(WriteOneRunBook);
  add(WriteRecordsBook);
  return seeds;
}

}  // namespace storage_fuzz
