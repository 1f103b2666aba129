// The bytes on disk: the same content gives the same bytes, directory trees
// are valid red-black trees, large files get DIFAT sectors, the header is
// written last, and version 4 files (4096-byte sectors) are read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "compound_image.h"
#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;

void WriteSample(const std::string& path) {
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile(path, root), S_OK);
  Ref<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, sub.Out()), S_OK);
  ASSERT_EQ(PutStream(sub.get(), "small", Pattern(100, 1)), S_OK);
  ASSERT_EQ(PutStream(sub.get(), "large", Pattern(70000, 2)), S_OK);
  ASSERT_EQ(PutStream(root.get(), "\x05Summary", Pattern(300, 3)), S_OK);
}

TEST(OleFormat, SameContentGivesSameBytesWithZeroTimes) {
  Sandbox box;
  WriteSample("C:\\one.kvl");
  WriteSample("C:\\two.kvl");
  const std::string bytes = box.ReadFile("C:\\one.kvl");
  EXPECT_EQ(bytes, box.ReadFile("C:\\two.kvl"));
  const CompoundImage image(bytes);
  EXPECT_EQ(image.U16(0x1A), 3);      // version 3
  EXPECT_EQ(image.U16(0x1E), 9);      // 512-byte sectors
  EXPECT_EQ(image.U32(0x38), 4096u);  // mini stream cutoff
  EXPECT_EQ(bytes.substr(8, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes.size() % 512, 0u);
  for (std::uint32_t id = 0; id < image.EntryCount(); ++id) {
    const RawEntry entry = image.Entry(id);
    EXPECT_EQ(entry.created, 0u);
    EXPECT_EQ(entry.modified, 0u);
  }
  EXPECT_EQ(image.Entry(0).name, u"Root Entry");
  EXPECT_EQ(image.Entry(0).type, 5);
  // Small streams live in the mini stream, large ones in sectors.
  EXPECT_EQ(image.Entry(image.Find(u"small")).size, 100u);
  EXPECT_EQ(image.Chain(image.Entry(image.Find(u"large")).start).size(), (70000u + 511) / 512);
}

// Walks one storage's tree: checks name order, counts nodes and black
// heights, and that no red node has a red child.
struct TreeCheck {
  explicit TreeCheck(const CompoundImage& image) : image(image) {}

  const CompoundImage& image;
  std::vector<std::u16string> inOrder;
  bool redRed = false;
  bool unevenBlack = false;

  int Walk(std::uint32_t id, bool parentRed) {
    if (id == 0xFFFFFFFF) return 1;
    const RawEntry entry = image.Entry(id);
    const bool red = entry.color == 0;
    if (red && parentRed) redRed = true;
    const int left = Walk(entry.left, red);
    inOrder.push_back(entry.name);
    const int right = Walk(entry.right, red);
    if (left != right) unevenBlack = true;
    return left + (red ? 0 : 1);
  }
};

bool FormatLess(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
  }
  return false;
}

TEST(OleFormat, EveryStoragesTreeIsAValidRedBlackTree) {
  Sandbox box;
  const std::vector<int> counts{1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 255, 256, 1000};
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\trees.kvl", root), S_OK);
    for (const int count : counts) {
      Ref<IStorage> storage;
      const std::u16string name = U16("T" + std::to_string(count));
      ASSERT_EQ(root->CreateStorage(name.c_str(), kCreate, 0, 0, storage.Out()), S_OK);
      // Names of several lengths and cases, made in no particular order.
      for (int i = count - 1; i >= 0; --i) {
        const std::string child = (i % 2 ? "x" : "Y") + std::to_string(i * 7919 % 10007);
        ASSERT_EQ(PutStream(storage.get(), child, ""), S_OK);
      }
    }
  }
  const CompoundImage image(box.ReadFile("C:\\trees.kvl"));
  for (const int count : counts) {
    TreeCheck check(image);
    const RawEntry storage = image.Entry(image.Find(U16("T" + std::to_string(count))));
    EXPECT_EQ(image.Entry(storage.child).color, 1) << count;  // the top is black
    check.Walk(storage.child, false);
    EXPECT_EQ(check.inOrder.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(std::is_sorted(check.inOrder.begin(), check.inOrder.end(), FormatLess)) << count;
    EXPECT_FALSE(check.redRed) << count;
    EXPECT_FALSE(check.unevenBlack) << count;
  }
  // The root's own tree too.
  TreeCheck top(image);
  top.Walk(image.Entry(0).child, false);
  EXPECT_EQ(top.inOrder.size(), counts.size());
  EXPECT_FALSE(top.unevenBlack);
}

TEST(OleFormat, LargeFilesListTheirFatSectorsInDifatSectors) {
  Sandbox box;
  // 109 FAT sectors cover about 6.8 MiB; this needs more.
  const std::string data = Pattern(8 * 1024 * 1024 + 12345, 9);
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\large.kvl", root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "large", data), S_OK);
  }
  const CompoundImage image(box.ReadFile("C:\\large.kvl"));
  EXPECT_GT(image.FatSectors().size(), 109u);
  EXPECT_EQ(image.DifatSectors().size(), 1u);
  EXPECT_EQ(image.U32(0x48), 1u);
  for (const std::uint32_t sector : image.FatSectors()) EXPECT_EQ(image.Fat(sector), 0xFFFFFFFDu);
  EXPECT_EQ(image.Fat(image.DifatSectors()[0]), 0xFFFFFFFCu);
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\large.kvl", root), S_OK);
  std::string bytes;
  ASSERT_EQ(GetStream(root.get(), "large", bytes), S_OK);
  EXPECT_TRUE(bytes == data);
}

TEST(OleFormat, TheHeaderIsWrittenLast) {
  Sandbox box;
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\open.kvl", root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "data", Pattern(5000, 1)), S_OK);
    // Still open: the file is not yet a compound file for anyone.
    Ref<IStorage> early;
    EXPECT_EQ(OpenFile("C:\\open.kvl", early), STG_E_FILEALREADYEXISTS);
  }
  Ref<IStorage> done;
  EXPECT_EQ(OpenFile("C:\\open.kvl", done), S_OK);
}

// A write that fails leaves the file without a header for good: no reader
// takes it for a complete file.
TEST(OleFormat, AFailedWriteLeavesNoPlausibleFile) {
  Sandbox box;
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\full.kvl", root), S_OK);
    Ref<IStream> stream;
    ASSERT_EQ(root->CreateStream(u"data", kCreate, 0, 0, stream.Out()), S_OK);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT result = WriteAll(stream.get(), Pattern(256 * 1024, 1));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, STG_E_MEDIUMFULL);
  }
  Ref<IStorage> root;
  EXPECT_EQ(OpenFile("C:\\full.kvl", root), STG_E_FILEALREADYEXISTS);
}

// Small writes are gathered before they reach the file: a full medium is
// reported by the write that hands them on, or by the commit.
TEST(OleFormat, AFullMediumIsMediumFull) {
  Sandbox box;
  for (const bool large : {false, true}) {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("Z:\\dev\\full", root), S_OK);
    Ref<IStream> stream;
    ASSERT_EQ(root->CreateStream(u"data", kCreate, 0, 0, stream.Out()), S_OK);
    if (large) {
      EXPECT_EQ(WriteAll(stream.get(), Pattern(200000, 1)), STG_E_MEDIUMFULL);
    } else {
      EXPECT_EQ(WriteAll(stream.get(), "x"), S_OK);
    }
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    EXPECT_EQ(WriteAll(stream.get(), Pattern(5000, 1)), STG_E_MEDIUMFULL);
  }
}

// A version 4 file laid out by hand: FAT in sector 0, directory in 1, a
// 5000-byte stream in 2 and 3, mini FAT in 4, mini stream in 5.
std::string Version4File() {
  constexpr std::size_t kSector = 4096;
  std::string file(7 * kSector, '\0');
  const auto u16 = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<char>(v & 0xFF);
    file[at + 1] = static_cast<char>(v >> 8);
  };
  const auto u32 = [&](std::size_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v));
    u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  const auto sector = [&](std::size_t s) { return (s + 1) * kSector; };
  const std::string signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  file.replace(0, 8, signature);
  u16(0x18, 0x3E);
  u16(0x1A, 4);
  u16(0x1C, 0xFFFE);
  u16(0x1E, 12);
  u16(0x20, 6);
  u32(0x28, 1);
  u32(0x2C, 1);
  u32(0x30, 1);
  u32(0x38, 4096);
  u32(0x3C, 4);
  u32(0x40, 1);
  u32(0x44, 0xFFFFFFFE);
  for (std::size_t i = 0; i < 109; ++i) u32(0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const std::vector<std::uint32_t> fat{0xFFFFFFFD, 0xFFFFFFFE, 3, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE};
  for (std::size_t i = 0; i < kSector / 4; ++i) u32(sector(0) + 4 * i, i < fat.size() ? fat[i] : 0xFFFFFFFF);
  const auto entry = [&](std::uint32_t id, std::u16string_view name, std::uint8_t type, std::uint32_t right,
                         std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    const std::size_t at = sector(1) + 128 * id;
    for (std::size_t i = 0; i < name.size(); ++i) u16(at + 2 * i, name[i]);
    u16(at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    file[at + 0x42] = static_cast<char>(type);
    file[at + 0x43] = 1;
    u32(at + 0x44, 0xFFFFFFFF);
    u32(at + 0x48, right);
    u32(at + 0x4C, child);
    u32(at + 0x74, start);
    u32(at + 0x78, size);
  };
  entry(0, u"Root Entry", 5, 0xFFFFFFFF, 1, 5, 128);
  entry(1, u"big", 2, 2, 0xFFFFFFFF, 2, 5000);
  entry(2, u"small", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, 100);
  const std::string big = Pattern(5000, 1);
  const std::string small = Pattern(100, 2);
  file.replace(sector(2), big.size(), big);
  for (std::size_t i = 0; i < kSector / 4; ++i) u32(sector(4) + 4 * i, i == 0 ? 1 : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
  file.replace(sector(5), small.size(), small);
  return file;
}

TEST(OleFormat, ReadsVersion4Files) {
  Sandbox box;
  box.WriteFile("C:\\v4.kvl", Version4File());
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\v4.kvl", root), S_OK);
  std::vector<Entry> entries;
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  const std::vector<Entry> expected{{"big", false, 5000, Pattern(5000, 1)}, {"small", false, 100, Pattern(100, 2)}};
  EXPECT_EQ(entries, expected);
}

}  // namespace
