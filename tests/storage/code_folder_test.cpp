// Code-file folders: composed names, name tables as stored, nested trees
// read back, enumeration, and damaged tables.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "code_file_test_support.h"
#include "kvl/code_folder.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace cf_test;
using kvl::CF_NameComposer;
using kvl::CF_OutStorage;
using kvl::CF_Raw;
using storage_test::ErrorOf;
using testing_support::Sandbox;

std::string Entry(const std::string& name, std::int32_t index, std::uint32_t id) {
  return U32(static_cast<std::uint32_t>(name.size() + 1)) + name + std::string(1, '\0') +
         U32(static_cast<std::uint32_t>(index)) + U32(id);
}

TEST(CodeFolder, NamesAreComposedFromThePrefix) {
  const CF_NameComposer root("");
  const CF_NameComposer child("\x01" "0");
  const struct {
    std::string composed;
    std::string expected;
  } cases[] = {
      {root.StreamName("Attrs"), "\x01" "Attrs"},
      {root.FolderTableName(), "\x02"},
      {root.IdName(0), "\x01" "0"},
      {root.IdName(10), "\x01" "A"},
      {root.IdName(16), "\x01" "10"},
      {root.IdName(0xFFFFFFFF), "\x01" "FFFFFFFF"},
      {child.StreamName("X"), "\x01" "0\x01X"},
      {child.FolderTableName(), "\x01" "0\x02"},
      {child.IdName(11), "\x01" "0\x01" "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.composed, c.expected);
}

// The root holds stream A and sub-folder (S, 3) holding stream B.
void WriteSmallTree() {
  WriteCodeFile(true, [](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    PutAll(*root->CreateStream("A", 4, CF_Raw), "in the root");
    const auto sub = root->CreateFolder("S", 3);
    PutAll(*sub->CreateStream("B", 0, kvl::CF_Automatic), "in S");
    // The parent may finish before its child.
    root->Finish();
  });
}

TEST(CodeFolder, SmallTreeIsStoredUnderComposedNames) {
  Sandbox box;
  WriteSmallTree();
  {
    OpenFile open;
    const Keys all = Streams(*open.file);
    EXPECT_EQ(std::set(all.begin(), all.end()),
              (std::set<std::pair<std::string, std::int32_t>>{
                  {"\x01" "A", 4}, {"\x02", 0}, {"\x01" "0\x01" "B", 0}, {"\x01" "0\x02", 0}}));
    EXPECT_EQ(ReadAll(*open.file->OpenStream("\x02", 0)), Entry("S", 3, 0));
  }

  OpenFile open;
  const auto root = kvl::OpenEnumerableCodeFolder(*open.file);
  EXPECT_EQ(ReadAll(*root->OpenStream("A", 4)), "in the root");
  EXPECT_EQ(Streams(*root), (Keys{{"A", 4}}));
  EXPECT_EQ(root->OpenFolder("S", 2), nullptr);
  EXPECT_EQ(root->OpenFolder("T", 3), nullptr);
  const auto sub = root->OpenFolder("S", 3);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(ReadAll(*sub->OpenStream("B", 0)), "in S");
  EXPECT_EQ(Streams(*sub), (Keys{{"B", 0}}));
  EXPECT_EQ(sub->OpenStream("A", 4), nullptr);
  // Nothing of the tree is visible without its folders.
  const auto unfolded = root->GetUnfoldedStorage();
  EXPECT_EQ(Streams(*unfolded), Keys{});
  EXPECT_EQ(unfolded->OpenStream("\x01" "A", 4), nullptr);
  EXPECT_TRUE(unfolded->GetProperty(3001) == std::uint16_t{1});
}

TEST(CodeFolder, TableListsKeysInOrderWithDenseIds) {
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    for (const auto& [name, index] : Keys{{"b", 1}, {"a", 5}, {"a", -1}}) root->CreateFolder(name.c_str(), index);
    // An existing key keeps its id; new keys count on.
    root->CreateFolder("b", 1);
    for (int i = 3; i < 17; ++i) {
      const auto folder = root->CreateFolder("f", i);
      PutAll(*folder->CreateStream("s", 0, CF_Raw), std::to_string(i));
    }
    // So does one amid the table.
    PutAll(*root->CreateFolder("a", 5)->CreateStream("s", 0, CF_Raw), "again");
  });
  OpenFile open;
  EXPECT_EQ(ReadAll(*open.file->OpenStream("\x02", 0)).substr(0, 3 * 14),
            Entry("a", -1, 2) + Entry("a", 5, 1) + Entry("b", 1, 0));
  // The eleventh key has id 10, the seventeenth id 16.
  EXPECT_EQ(ReadAll(*open.file->OpenStream("\x01" "A\x01s", 0)), "10");
  EXPECT_EQ(ReadAll(*open.file->OpenStream("\x01" "10\x01s", 0)), "16");
  EXPECT_EQ(ReadAll(*open.file->OpenStream("\x01" "1\x01s", 0)), "again");

  const auto root = kvl::OpenEnumerableCodeFolder(*open.file);
  KeyCollector folders;
  EXPECT_TRUE(root->EnumerateFolders(folders));
  ASSERT_EQ(folders.keys.size(), 17u);
  EXPECT_EQ(folders.keys[0], std::make_pair(std::string("a"), -1));
  EXPECT_EQ(folders.keys[16], std::make_pair(std::string("f"), 16));

  // Keys are found in any order and again, the key after the one found
  // last among them; a key beside it that is not in the table is absent.
  const struct {
    const char* name;
    int index;
    const char* holds;  // null: absent; empty: no stream "s"
  } opens[] = {{"f", 3, "3"}, {"f", 4, "4"}, {"f", 6, "6"},   {"f", 5, "5"},     {"f", 5, "5"},
               {"a", 5, "again"}, {"b", 2, nullptr}, {"b", 1, ""}, {"f", 16, "16"}, {"f", 17, nullptr},
               {"g", 3, nullptr}, {"f", 3, "3"}};
  for (const auto& o : opens) {
    const auto folder = root->OpenFolder(o.name, o.index);
    ASSERT_EQ(folder != nullptr, o.holds != nullptr) << o.name << o.index;
    if (folder == nullptr) continue;
    const auto stream = folder->OpenStream("s", 0);
    EXPECT_EQ(stream ? ReadAll(*stream) : "", o.holds) << o.name << o.index;
  }
}

// Passes every call to a code file, hiding what kind of writer it is.
class ForwardingFile final : public CF_OutStorage {
 public:
  explicit ForwardingFile(CF_OutStorage& target) : m_target(target) {}
  void SetProperty(std::int32_t id, const kvl::Variant& value) override { m_target.SetProperty(id, value); }
  std::unique_ptr<kvl::CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    return m_target.CreateStream(name, index, mode);
  }
  kvl::CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                                  std::int32_t newIndex) override {
    return m_target.RenameStream(oldName, oldIndex, newName, newIndex);
  }
  void Finish() override { m_target.Finish(); }

 private:
  CF_OutStorage& m_target;
};

// A deep tree, with names from one byte to long, whole and streamed
// fields and tables of one part and of several, is stored the same over
// the code file itself and over any other storage: names are composed and
// hashed alike at every depth.
TEST(CodeFolder, TreesAreStoredAlikeOverAnyStorage) {
  const auto writeTree = [](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    std::vector<std::unique_ptr<kvl::CF_OutFolder>> path;
    kvl::CF_OutFolder* folder = root.get();
    for (int depth = 0; depth < 6; ++depth) {
      for (int i = 0; i < 3; ++i) {
        const std::string leaf = std::string(static_cast<std::size_t>(1 + depth * 3 + i), 'a' + i);
        const std::string data = std::to_string(depth) + leaf;
        folder->WriteStream(leaf.c_str(), i - 1, kvl::CF_Automatic, data.data(), static_cast<std::uint32_t>(data.size()));
        PutAll(*folder->CreateStream((leaf + "!").c_str(), 0, CF_Raw), data);
      }
      // Enough sub-folders at one depth for a table of several parts.
      if (depth == 2) {
        for (int i = 0; i < 120; ++i) folder->CreateFolder("sibling", i);
      }
      path.push_back(folder->CreateFolder(depth % 2 == 0 ? "x" : "a longer folder name", depth));
      folder = path.back().get();
    }
    while (!path.empty()) path.pop_back();
    root->Finish();
  };
  for (const bool compress : {false, true}) {
    Sandbox box;
    WriteCodeFile(compress, [&](CF_OutStorage& file) { writeTree(file); });
    const std::string direct = RawStream(kCode);
    WriteCodeFile(compress, [&](CF_OutStorage& file) {
      ForwardingFile forwarding(file);
      writeTree(forwarding);
    });
    EXPECT_EQ(direct, RawStream(kCode)) << "compress " << compress;
    // Bytes missing from a whole stream are refused before anything is
    // entered, over either storage.
    WriteCodeFile(compress, [&](CF_OutStorage& file) {
      ForwardingFile forwarding(file);
      for (CF_OutStorage* target : {&file, static_cast<CF_OutStorage*>(&forwarding)}) {
        const auto root = kvl::CreateCodeFolder(*target);
        EXPECT_EQ(ErrorOf([&] { root->WriteStream("n", 0, CF_Raw, nullptr, 3); }), kvl::OLE_ErrorInvalidPointer);
        root->WriteStream("e", 0, CF_Raw, nullptr, 0);
      }
    });
    EXPECT_EQ(Decode(RawStream(kCode)).names.size(), 2u);
    // And the stored order is the one the hash gives the composed names.
    const Decoded decoded = Decode(direct);
    ASSERT_GT(decoded.names.size(), 40u);
    for (std::size_t i = 1; i < decoded.names.size(); ++i) {
      const std::string& before = decoded.names[i - 1].first;
      const std::string& after = decoded.names[i].first;
      EXPECT_LT(std::pair(kvl::CodeFileNameHash(before), before), std::pair(kvl::CodeFileNameHash(after), after));
    }
  }
}

TEST(CodeFolder, NestedTreeRoundTrips) {
  Sandbox box;
  WriteCodeFile(true, [](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    root->SetProperty(9, kvl::Variant(std::int32_t{42}));
    for (int d = 0; d < 3; ++d) {
      const auto document = root->CreateFolder("Document[]/", d);
      for (int s = 0; s < 4; ++s) {
        const auto story = document->CreateFolder("Story[]/", s);
        PutAll(*story->CreateStream("Text", 0, kvl::CF_Automatic), "story " + std::to_string(d) + "." + std::to_string(s));
        const auto paragraphs = story->CreateFolder("Paragraphs/", 0);
        PutAll(*paragraphs->CreateStream("Count", 0, CF_Raw), std::to_string(s));
      }
    }
  });
  OpenFile open;
  const auto root = kvl::OpenEnumerableCodeFolder(*open.file);
  EXPECT_TRUE(root->GetProperty(9) == 42);
  for (int d = 0; d < 3; ++d) {
    const auto document = root->OpenFolder("Document[]/", d);
    ASSERT_NE(document, nullptr);
    for (int s = 0; s < 4; ++s) {
      const auto story = document->OpenFolder("Story[]/", s);
      ASSERT_NE(story, nullptr);
      EXPECT_EQ(ReadAll(*story->OpenStream("Text", 0)), "story " + std::to_string(d) + "." + std::to_string(s));
      EXPECT_EQ(Streams(*story), (Keys{{"Text", 0}}));
      EXPECT_EQ(ReadAll(*story->OpenFolder("Paragraphs/", 0)->OpenStream("Count", 0)), std::to_string(s));
    }
  }
  // A plain reading root reaches the same tree.
  const auto plain = kvl::OpenCodeFolder(*open.file);
  EXPECT_NE(plain->OpenFolder("Document[]/", 2)->OpenFolder("Story[]/", 3), nullptr);
}

// Callers' names may not hold the markers: writing refuses them, reading
// finds nothing under them.
TEST(CodeFolder, MarkerBytesInNamesAreRefused) {
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    for (const char* name : {"a\x01" "b", "\x02"}) {
      EXPECT_EQ(ErrorOf([&] { root->CreateStream(name, 0, CF_Raw); }), kvl::OLE_ErrorInvalidName);
      EXPECT_EQ(ErrorOf([&] { root->CreateFolder(name, 0); }), kvl::OLE_ErrorInvalidName);
    }
    // A folder name is held to the length a stored name may have.
    EXPECT_EQ(ErrorOf([&] { root->CreateFolder(std::string(0x10000, 'n').c_str(), 0); }), kvl::OLE_ErrorInvalidName);
    const auto stream = root->CreateStream("s", 0, CF_Raw);
    EXPECT_EQ(ErrorOf([&] { root->RenameStream("s", 0, "t\x02", 0); }), kvl::OLE_ErrorInvalidName);
    EXPECT_EQ(root->RenameStream("s\x01", 0, "t", 0), nullptr);
    EXPECT_EQ(root->RenameStream("s", 0, "t", 1), stream.get());
    PutAll(*stream, "renamed");
    // A plain name written straight into the code file.
    PutAll(*file.CreateStream("plain", 0, CF_Raw), "outside the tree");
    root->Finish();
    EXPECT_EQ(ErrorOf([&] { root->CreateStream("late", 0, CF_Raw); }), kvl::OLE_ErrorReverted);
  });
  OpenFile open;
  const auto root = kvl::OpenEnumerableCodeFolder(*open.file);
  EXPECT_EQ(ReadAll(*root->OpenStream("t", 1)), "renamed");
  EXPECT_EQ(root->OpenStream("\x02", 0), nullptr);
  char buffer[8];
  EXPECT_EQ(root->ReadWhole("\x02", 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
  EXPECT_EQ(root->ReadWhole("t", 1, buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "renamed");
  EXPECT_EQ(root->OpenFolder("\x01", 0), nullptr);
  EXPECT_EQ(Streams(*root), (Keys{{"t", 1}}));
  const auto unfolded = root->GetUnfoldedStorage();
  EXPECT_EQ(Streams(*unfolded), (Keys{{"plain", 0}}));
  EXPECT_EQ(ReadAll(*unfolded->OpenStream("plain", 0)), "outside the tree");
}

// A name holding a marker anywhere would compose the name of a stream deeper
// in the tree: "0\x01s" at the root is the stream "s" of its first
// sub-folder. Each such name, short or long, finds nothing.
TEST(CodeFolder, MarkedNamesDoNotReachDeeperStreams) {
  Sandbox box;
  constexpr int kDepth = 7;
  const std::string longName(13, 'l');
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    std::vector<std::unique_ptr<kvl::CF_OutFolder>> path;
    kvl::CF_OutFolder* folder = root.get();
    for (int depth = 0; depth < kDepth; ++depth) {
      path.push_back(folder->CreateFolder("f", 0));
      folder = path.back().get();
      PutAll(*folder->CreateStream("s", 0, CF_Raw), "short");
      PutAll(*folder->CreateStream(longName.c_str(), 0, CF_Raw), "long");
    }
    while (!path.empty()) path.pop_back();
    root->Finish();
  });
  OpenFile open;
  const auto root = kvl::OpenEnumerableCodeFolder(*open.file);
  char buffer[8];
  std::string ids;
  for (int depth = 0; depth < kDepth; ++depth) {
    ids += depth == 0 ? "0" : "\x01" "0";
    SCOPED_TRACE(ids.size());
    for (const std::string& marked : {ids + "\x01s", ids + "\x01" + longName, ids + "\x02"}) {
      EXPECT_EQ(root->ReadWhole(marked.c_str(), 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
      EXPECT_EQ(root->OpenStream(marked.c_str(), 0), nullptr);
    }
  }
  // The streams are there, through their folders.
  std::vector<std::unique_ptr<kvl::CF_EnumerableInFolder>> path;
  path.push_back(kvl::OpenEnumerableCodeFolder(*open.file));
  for (int depth = 0; depth < kDepth; ++depth) path.emplace_back(path.back()->OpenFolder("f", 0));
  EXPECT_EQ(path.back()->ReadWhole("s", 0, buffer, sizeof buffer), 5u);
  EXPECT_EQ(path.back()->ReadWhole(longName.c_str(), 0, buffer, sizeof buffer), 4u);
}

// Names short and long, read at every depth of a deep tree (whose deepest
// prefixes are longer than any name): each is found whole, streamed or
// read at once, and a name holding a marker byte never reaches the file.
TEST(CodeFolder, NamesOfAnyLengthAreFoundAtAnyDepth) {
  Sandbox box;
  constexpr int kDepth = 80;
  const std::size_t lengths[] = {1, 9, 60, 150, 400};
  const auto name = [](std::size_t length, int depth) {
    return std::string(length, static_cast<char>('a' + depth % 26));
  };
  const auto data = [](std::size_t length, int depth) {
    return std::to_string(depth) + ":" + std::to_string(length);
  };
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    const auto root = kvl::CreateCodeFolder(file);
    std::vector<std::unique_ptr<kvl::CF_OutFolder>> path;
    kvl::CF_OutFolder* folder = root.get();
    for (int depth = 0; depth < kDepth; ++depth) {
      for (const std::size_t length : lengths) {
        PutAll(*folder->CreateStream(name(length, depth).c_str(), 0, CF_Raw), data(length, depth));
      }
      path.push_back(folder->CreateFolder("f", 0));
      folder = path.back().get();
    }
    while (!path.empty()) path.pop_back();
    root->Finish();
  });
  OpenFile open;
  std::vector<std::unique_ptr<kvl::CF_EnumerableInFolder>> path;
  path.push_back(kvl::OpenEnumerableCodeFolder(*open.file));
  for (int depth = 0; depth < kDepth; ++depth) {
    SCOPED_TRACE(depth);
    kvl::CF_EnumerableInFolder& folder = *path.back();
    char buffer[16];
    for (const std::size_t length : lengths) {
      const std::string wanted = data(length, depth);
      ASSERT_EQ(folder.ReadWhole(name(length, depth).c_str(), 0, buffer, sizeof buffer), wanted.size());
      EXPECT_EQ(std::string(buffer, wanted.size()), wanted);
      const auto stream = folder.OpenStream(name(length, depth).c_str(), 0);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(ReadAll(*stream), wanted);
      EXPECT_EQ(folder.ReadWhole(name(length, depth + 1).c_str(), 0, buffer, sizeof buffer),
                kvl::CF_InStorage::kNoStream);
      for (const std::string& marked : {name(length, depth) + "\x01", "\x02" + name(length, depth)}) {
        EXPECT_EQ(folder.ReadWhole(marked.c_str(), 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
        EXPECT_EQ(folder.OpenStream(marked.c_str(), 0), nullptr);
      }
    }
    EXPECT_EQ(folder.ReadWhole(nullptr, 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
    path.emplace_back(folder.OpenFolder("f", 0));
    ASSERT_NE(path.back(), nullptr);
  }
}

// A code file that cannot be enumerated.
class PlainStorage final : public kvl::CF_InStorage {
 public:
  explicit PlainStorage(kvl::CF_InStorage& inner) : m_inner(inner) {}
  kvl::Variant GetProperty(std::int32_t id) override { return m_inner.GetProperty(id); }
  std::unique_ptr<kvl::CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    return m_inner.OpenStream(name, index);
  }

 private:
  kvl::CF_InStorage& m_inner;
};

TEST(CodeFolder, EnumeratingNeedsAnEnumerableCodeFile) {
  Sandbox box;
  WriteSmallTree();
  OpenFile open;
  PlainStorage plain(*open.file);
  const auto root = kvl::OpenCodeFolder(plain);
  auto* const enumerable = dynamic_cast<kvl::CF_EnumerableInFolder*>(root.get());
  ASSERT_NE(enumerable, nullptr);
  KeyCollector collect;
  EXPECT_THROW(enumerable->EnumerateStreams(collect), std::bad_cast);
  EXPECT_THROW(enumerable->GetUnfoldedStorage(), std::bad_cast);
  EXPECT_TRUE(enumerable->EnumerateFolders(collect));
}

// Damaged name tables raise 34001 when their folder is opened: entries cut
// short, keys out of order or twice, ids other than 0 to count - 1.
TEST(CodeFolder, DamagedTablesAreRefused) {
  const struct {
    const char* what;
    std::string table;
    int error;
  } cases[] = {
      {"one entry", Entry("S", 3, 0), 0},
      {"empty table", "", 0},
      {"name without its NUL read to the length", U32(2) + "SX" + U32(3) + U32(0), 0},
      {"length 0", U32(0) + U32(3) + U32(0), kvl::CF_ErrorShortRead},
      {"length cut short", std::string("\x02\x00", 2), kvl::CF_ErrorShortRead},
      {"name cut short", U32(10) + "abc", kvl::CF_ErrorShortRead},
      {"huge length", U32(0xFFFFFFF0) + std::string(600, 'n'), kvl::CF_ErrorShortRead},
      {"longest name", U32(0x10000) + std::string(0xFFFF, 'n') + '\0' + U32(3) + U32(0), 0},
      {"length beyond any name, with its bytes", U32(0x10001) + std::string(0x10000, 'n') + '\0' + U32(3) + U32(0),
       kvl::CF_ErrorShortRead},
      {"index missing", U32(2) + std::string("S\0", 2), kvl::CF_ErrorShortRead},
      {"id cut short", U32(2) + std::string("S\0", 2) + U32(3) + "\x01", kvl::CF_ErrorShortRead},
      {"key twice", Entry("S", 3, 0) + Entry("S", 3, 1), kvl::CF_ErrorShortRead},
      {"same name, other index", Entry("S", 3, 0) + Entry("S", 4, 1), 0},
      {"keys out of order", Entry("S", 4, 0) + Entry("S", 3, 1), kvl::CF_ErrorShortRead},
      {"names out of order", Entry("T", 0, 0) + Entry("S", 0, 1), kvl::CF_ErrorShortRead},
      {"ids in another order", Entry("S", 3, 1) + Entry("S", 4, 0), 0},
      {"an id twice", Entry("S", 3, 0) + Entry("S", 4, 0), kvl::CF_ErrorShortRead},
      {"an id beyond the count", Entry("S", 3, 0) + Entry("S", 4, 2), kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    Sandbox box;
    WriteCodeFile(false, [&](CF_OutStorage& file) { PutAll(*file.CreateStream("\x02", 0, CF_Raw), c.table); });
    OpenFile open;
    EXPECT_EQ(ErrorOf([&] { kvl::OpenCodeFolder(*open.file); }), c.error) << c.what;
  }
  // A code file without a root table has no root folder.
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage&) {});
  OpenFile open;
  EXPECT_EQ(ErrorOf([&] { kvl::OpenCodeFolder(*open.file); }), kvl::CF_ErrorShortRead);
}

}  // namespace
