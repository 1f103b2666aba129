// A book written through the export interface and read back through the
// import interface: effective attributes along the parent chain, run kinds
// and contents, records with their string ids, and the stored projects
// byte for byte, a 50 MiB one included.
#include <gtest/gtest.h>

#include "kvl/dn_kvl.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

constexpr std::uint32_t kFiftyMiB = 50u << 20;

TEST(DnKvlRoundTrip, ABookReadsBackAsWritten) {
  testing_support::Sandbox sandbox;
  sample_book::Write("C:\\book.kvl", kFiftyMiB);
  const Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\book.kvl");
  ASSERT_TRUE(book);
  const std::vector<std::string> read = sample_book::Describe(*book);
  const std::vector<std::string> expected = sample_book::Expected(kFiftyMiB);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << "line " << i;
}

TEST(DnKvlRoundTrip, StringIdsAreTheExportsAndReadingAddsNone) {
  testing_support::Sandbox sandbox;
  std::int32_t pictureId = -1;
  {
    const auto book = DN_KVL::Export::CreateBook("C:\\ids.kvl");
    const auto para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
    const auto run = para->CreatePlaceHoldersRun(-1);
    pictureId = run->StringId(u"picture");
    DN_KVL::Export::AddPlaceHolderRecord(run, 7, u"picture");
    EXPECT_EQ(run->StringId(nullptr), -1);
    run->AddAttr(u"language", u"en");
  }
  const auto book = DN_KVL::Import::OpenBookFile("C:\\ids.kvl");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->StringId(u"picture"), pictureId);
  EXPECT_EQ(book->StringId(u"never stored"), -1);
  EXPECT_EQ(book->StringId(u"never stored"), -1);
  EXPECT_EQ(book->StringId(nullptr), -1);
  const auto run = book->OpenDoc(0)->OpenStory(0)->OpenPara(0)->OpenRun(0);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->Kind(), DN_KVL::Import::RunPlaceHolders);
  kvl::CF_PlaceHolder record;
  ASSERT_EQ(run->Get(&record), 8);
  EXPECT_EQ(record.m_ObjectFolderID, 7);
  EXPECT_EQ(record.m_ObjectTypeRef, pictureId);
  EXPECT_EQ(run->Get(&record), 0);
  ASSERT_NE(run->GetAttr(u"language"), nullptr);
  EXPECT_TRUE(std::u16string(run->GetAttr(u"language")) == u"en");
}

}  // namespace
