// Containers are read by other programs and kept for years: written the
// same way, a container must stay what it was byte for byte, whatever the
// writers do inside. The digests below were taken from the files as the
// writers wrote them before they were reworked for speed (with Debian's
// zlib 1.2.13, whose deflate output the compressed streams hold).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <typeinfo>

#include "code_file_test_support.h"
#include "generated_book.h"
#include "kvl/kvl_folder.h"
#include "kvl/records.h"
#include "sample_book.h"
#include "sandbox.h"
#include "sha256.h"

namespace {

using testing_support::Sandbox;
using testing_support::Sha256Hex;

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Prose(std::size_t size) {
  static const char *const kWords[] = {"the ", "container ", "of ", "streams ", "and ", "pieces ", "names "};
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += kWords[(i * 7 + i / 3) % std::size(kWords)];
  text.resize(size);
  return text;
}

void Put(kvl::OutStream &stream, const std::string &bytes) {
  stream.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Streams of every shape: raw, deflated, tried and left raw, empty, over
// one piece, interleaved, finished out of order, renamed, two under one
// key, under several indexes, and one left open for completion to finish.
void WriteShapes(kvl::CF_OutStorage &file) {
  file.SetProperty(7, kvl::Variant(std::int32_t{-7}));
  Put(*file.CreateStream("tiny", 0, kvl::CF_Automatic), "abc");
  Put(*file.CreateStream("repeat", 0, kvl::CF_Automatic), std::string(1000, 'x'));
  Put(*file.CreateStream("one block", 0, kvl::CF_Automatic), Prose(1024));
  Put(*file.CreateStream("prose", 0, kvl::CF_Deflated), Prose(50000));
  file.CreateStream("empty", 0, kvl::CF_Automatic);
  {
    const auto a = file.CreateStream("a", 0, kvl::CF_Raw);
    const auto b = file.CreateStream("b", 0, kvl::CF_Automatic);
    for (unsigned i = 0; i < 6; ++i) {
      Put(*a, Noise(1500, i));
      Put(*b, Prose(700 + i));
    }
  }
  for (const std::int32_t index : {7, -1, 0}) Put(*file.CreateStream("indexed", index, kvl::CF_Raw), Noise(20, index));
  const auto renamed = file.CreateStream("before", 3, kvl::CF_Raw);
  Put(*renamed, "renamed");
  file.RenameStream("before", 3, "after", -2);
  renamed->Finish();
  const auto first = file.CreateStream("twice", 0, kvl::CF_Raw);
  Put(*file.CreateStream("twice", 0, kvl::CF_Raw), "second, finished first");
  Put(*first, "first, finished last");
  first->Finish();
  const auto open = file.CreateStream("left open", 0, kvl::CF_Automatic);
  Put(*open, Prose(5000));
  file.Finish();
}

std::string CodeFileDigest(const Sandbox &sandbox, bool compress) {
  cf_test::WriteCodeFile(compress, [](kvl::CF_OutStorage &file) { WriteShapes(file); });
  return Sha256Hex(sandbox.ReadFile(cf_test::kPath));
}

TEST(FileDigest, CodeFilesStayByteForByte) {
  Sandbox sandbox;
  EXPECT_EQ(CodeFileDigest(sandbox, true), "22e7bd87c6265f6fe0d1755084571b5cac538dfdf18a2ae99ed2011699062b35");
  EXPECT_EQ(CodeFileDigest(sandbox, false), "f89647e1ab414c2b654c3597f3c667bda2c932b14b02b11ca3a319e6ac9e4212");
}

// Folders with their name tables, fields of several types and a bundle,
// compressed.
TEST(FileDigest, FoldersFieldsAndBundlesStayByteForByte) {
  Sandbox sandbox;
  {
    const kvl::OLEStorage root(cf_test::kPath, kvl::CD_OpenCreate);
    const auto top = kvl::CreateKVLFolder2(kvl::OLEStorage(root, cf_test::kText, kvl::CD_OpenCreate), true);
    for (std::int32_t i = 0; i < 40; ++i) {
      const auto folder = top->CreateFolder("Element[]/", i);
      const auto words = folder->CreateField(typeid(std::u16string), "words", 0);
      const std::u16string text(static_cast<std::size_t>(i * 37), static_cast<char16_t>(u'a' + i % 26));
      dynamic_cast<kvl::outstream<std::u16string> &>(*words).PutData(&text, 1);
      const auto number = folder->CreateField(typeid(std::int32_t), "number", i % 3);
      dynamic_cast<kvl::outstream<std::int32_t> &>(*number).PutData(&i, 1);
      const auto bundle = folder->CreateBundle(kvl::KVL_Attr_Rec(), "Attrs{}", 0);
      for (std::int32_t r = 0; r < i; ++r) bundle->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{r, i - r}));
    }
    top->FinishContainer();
  }
  EXPECT_EQ(Sha256Hex(sandbox.ReadFile(cf_test::kPath)),
            "a7a052512669de535f43d69bd810a89a8ed2c556b69c1d7bb26fe5d380093554");
}

TEST(FileDigest, BooksStayByteForByte) {
  Sandbox sandbox;
  const generated_book::BookText text(1500);
  generated_book::WriteBook("C:\\thirty.kvl", text, 1500, 30);
  EXPECT_EQ(Sha256Hex(sandbox.ReadFile("C:\\thirty.kvl")),
            "ce5d2b7c8e7ea1a200dfb9db9da4d38ddb65e8fd5ad4da1952812d21bd2ebbe1");
  generated_book::WriteBook("C:\\one.kvl", text, 600, 1);
  EXPECT_EQ(Sha256Hex(sandbox.ReadFile("C:\\one.kvl")),
            "6687654248dcf9d254fb12628ab4043e78c402da52fdad03baa9c6df9c951354");
  sample_book::Write("C:\\sample.kvl", 300000);
  EXPECT_EQ(Sha256Hex(sandbox.ReadFile("C:\\sample.kvl")),
            "2eee514ec38a2f49d26ca850d753e0392096ed543b7182d2ad1015a934e7f362");
}

}  // namespace
