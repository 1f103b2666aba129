// Storages and the element tree: writing a file and reading it back, handle
// lifetimes, replacing, naming, exclusive opening, destroy, rename, move and
// copy, class ids and the enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;

// Streams of many sizes are written two storages deep, then read back through a fresh opening of
// the file.
TEST(OleStorage, NestedTreeReadsBackWithEveryStreamSize) {
  Sandbox box;
  // Sizes sit on either side of 64 and of 4096, plus zero and one large stream.
  const std::array<std::size_t, 8> sizes{0, 1, 63, 64, 4095, 4096, 4097, 100000};
  std::vector<Entry> expected;
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\tree.kvl", root), S_OK);
    Ref<IStorage> outer;
    Ref<IStorage> inner;
    ASSERT_EQ(root->CreateStorage(u"Outer", kCreate, 0, 0, outer.Out()), S_OK);
    ASSERT_EQ(outer->CreateStorage(u"Inner", kCreate, 0, 0, inner.Out()), S_OK);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "s" + std::to_string(sizes[i]);
      // Seeding with the index makes each stream's bytes differ, so a mix-up between streams
      // shows.
      ASSERT_EQ(PutStream(inner.get(), name, Pattern(sizes[i], static_cast<unsigned>(i))), S_OK);
    }
    ASSERT_EQ(PutStream(root.get(), "top", "top level"), S_OK);
  }
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\tree.kvl", root), S_OK);
  std::vector<Entry> entries;
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  // Enumeration order: shorter names first.
  ASSERT_EQ(entries.size(), 2 + 1 + sizes.size());
  EXPECT_EQ(entries[0].path, "top");
  EXPECT_EQ(entries[0].bytes, "top level");
  EXPECT_EQ(entries[1].path, "Outer");
  EXPECT_TRUE(entries[1].storage);
  EXPECT_EQ(entries[2].path, "Outer/Inner");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "Outer/Inner/s" + std::to_string(sizes[i]);
    // Streams are looked up by path, so their order among themselves is not checked.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == name; });
    ASSERT_NE(found, entries.end()) << name;
    EXPECT_EQ(found->size, sizes[i]);
    EXPECT_EQ(found->bytes, Pattern(sizes[i], static_cast<unsigned>(i))) << name;
  }
}

// The file is complete when the last handle goes, in whatever order the
// handles are released, and writes after the root's release still count.
TEST(OleStorage, LastHandleCompletesTheFileInAnyOrder) {
  Sandbox box;
  // Release orders of root (0), sub-storage (1), stream (2), enumerator (3).
  const std::vector<std::array<int, 4>> orders{{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 3, 2, 1}, {1, 0, 3, 2}, {2, 0, 1, 3}};
  for (const auto& order : orders) {
    // The first three digits tell the five orders apart: 012, 321, 032, 103, 201.
    const std::string path = "C:\\order" + std::to_string(order[0]) + std::to_string(order[1]) +
                             std::to_string(order[2]) + ".kvl";
    {
      Ref<IStorage> root;
      Ref<IStorage> sub;
      Ref<IStream> stream;
      Ref<IEnumSTATSTG> walker;
      ASSERT_EQ(CreateFile(path, root), S_OK);
      ASSERT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, sub.Out()), S_OK);
      ASSERT_EQ(sub->CreateStream(u"data", kCreate, 0, 0, stream.Out()), S_OK);
      ASSERT_EQ(root->EnumElements(0, nullptr, 0, walker.Out()), S_OK);
      std::string written;
      // Before each release, another 3000 bytes go in while the stream is still held; order
      // {0,1,2,3} writes 9000 bytes, {2,0,1,3} only 3000.
      for (const int which : order) {
        // Seeding with the bytes written so far makes each piece different.
        const std::string piece = Pattern(3000, static_cast<unsigned>(written.size()));
        if (stream) {
          ASSERT_EQ(WriteAll(stream.get(), piece), S_OK);
          written += piece;
        }
        switch (which) {
          case 0: root.Reset(); break;
          case 1: sub.Reset(); break;
          case 2: stream.Reset(); break;
          default: walker.Reset(); break;
        }
      }
      // Reopened only after all four handles are gone, when the file must be complete.
      Ref<IStorage> check;
      ASSERT_EQ(OpenFile(path, check), S_OK) << path;
      Ref<IStorage> checkSub;
      ASSERT_EQ(check->OpenStorage(u"sub", nullptr, kRead, nullptr, 0, checkSub.Out()), S_OK);
      std::string read;
      ASSERT_EQ(GetStream(checkSub.get(), "data", read), S_OK);
      EXPECT_EQ(read, written) << path;
    }
  }
}

TEST(OleStorage, CreatingAnExistingNameReplacesTheElement) {
  Sandbox box;
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\replace.kvl", root), S_OK);
    // A large stream is created so that replacing it with a short one is checked too.
    ASSERT_EQ(PutStream(root.get(), "1234", Pattern(20000, 1)), S_OK);
    ASSERT_EQ(PutStream(root.get(), "small", "old"), S_OK);
    Ref<IStream> stream;
    // Without STGM_CREATE the name is taken.
    EXPECT_EQ(root->CreateStream(u"small", kCreate & ~STGM_CREATE, 0, 0, stream.Out()), STG_E_FILEALREADYEXISTS);
    // The same name in another case is the same element; the new spelling stays.
    ASSERT_EQ(PutStream(root.get(), "SMALL", "new"), S_OK);
    ASSERT_EQ(PutStream(root.get(), "1234", "replaced"), S_OK);
    // A storage may replace a stream of the same name.
    Ref<IStorage> folder;
    // The 20000-byte stream that became "replaced" is itself replaced, now by a storage.
    ASSERT_EQ(root->CreateStorage(u"1234", kCreate, 0, 0, folder.Out()), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "inside", Pattern(5000, 2)), S_OK);
  }
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\replace.kvl", root), S_OK);
  std::vector<Entry> entries;
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  // "1234" comes before "SMALL" by length, and a storage reports size 0 and no bytes.
  const std::vector<Entry> expected{{"1234", true, 0, ""},
                                    {"1234/inside", false, 5000, Pattern(5000, 2)},
                                    {"SMALL", false, 3, "new"}};
  EXPECT_EQ(entries, expected);
}

TEST(OleStorage, NamesFollowTheFormatsRules) {
  Sandbox box;
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile("C:\\names.kvl", root), S_OK);
  // Each stream holds its own name, so the read back below shows which element was opened.
  for (const char* name : {"b", "aa", "B2", "a", "Zz", "abc", "\x05Summary"}) ASSERT_EQ(PutStream(root.get(), name, name), S_OK);
  // Shorter first; equal lengths by upper-cased units.
  EXPECT_EQ(ElementNames(root.get()), (std::vector<std::string>{"a", "b", "aa", "B2", "Zz", "abc", "\x05Summary"}));
  std::string bytes;
  // The lookup ignores case, so "ZZ" finds the stream written as "Zz".
  EXPECT_EQ(GetStream(root.get(), "ZZ", bytes), S_OK);
  EXPECT_EQ(bytes, "Zz");

  Ref<IStream> stream;
  // 31 units is the longest name accepted; 32 is refused below.
  const std::u16string longest(31, u'x');
  EXPECT_EQ(root->CreateStream(longest.c_str(), kCreate, 0, 0, stream.Out()), S_OK);
  stream.Reset();
  struct BadName {
    std::u16string name;
    HRESULT code;
  };
  for (const auto& [name, code] : std::vector<BadName>{{std::u16string(32, u'x'), STG_E_INVALIDNAME},
                                                       {u"", STG_E_INVALIDNAME},
                                                       {u"a/b", STG_E_INVALIDNAME},
                                                       {u"a\\b", STG_E_INVALIDNAME},
                                                       {u"a:b", STG_E_INVALIDNAME},
                                                       {u"a!b", STG_E_INVALIDNAME}}) {
    EXPECT_EQ(root->CreateStream(name.c_str(), kCreate, 0, 0, stream.Out()), code);
  }
  // A null name is a pointer error, not a name error.
  EXPECT_EQ(root->CreateStream(nullptr, kCreate, 0, 0, stream.Out()), STG_E_INVALIDPOINTER);
  EXPECT_EQ(root->OpenStream(u"missing", nullptr, kRead, 0, stream.Out()), STG_E_FILENOTFOUND);
  // A storage is not a stream, nor the other way round.
  Ref<IStorage> folder;
  ASSERT_EQ(root->CreateStorage(u"folder", kCreate, 0, 0, folder.Out()), S_OK);
  folder.Reset();
  // Opening a storage as a stream reports not found rather than a type error, and the same holds
  // the other way.
  EXPECT_EQ(root->OpenStream(u"folder", nullptr, kRead, 0, stream.Out()), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStorage(u"a", nullptr, kRead, nullptr, 0, folder.Out()), STG_E_FILENOTFOUND);
}

TEST(OleStorage, AnOpenElementIsNotOpenedReplacedOrRemovedAgain) {
  Sandbox box;
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile("C:\\open.kvl", root), S_OK);
  Ref<IStream> stream;
  ASSERT_EQ(root->CreateStream(u"busy", kCreate, 0, 0, stream.Out()), S_OK);
  Ref<IStream> again;
  // Elements are opened exclusively, so a second opening of an open stream is refused.
  EXPECT_EQ(root->OpenStream(u"busy", nullptr, kRead, 0, again.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"busy", kCreate, 0, 0, again.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"busy"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"busy", u"idle"), STG_E_ACCESSDENIED);
  // Even a copy of an open element is refused.
  EXPECT_EQ(root->MoveElementTo(u"busy", root.get(), u"idle", STGMOVE_COPY), STG_E_ACCESSDENIED);
  // A clone is the same opening: the element stays busy until both are gone.
  Ref<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.Out()), S_OK);
  stream.Reset();
  // The clone keeps the element open after the original handle is gone.
  EXPECT_EQ(root->DestroyElement(u"busy"), STG_E_ACCESSDENIED);
  clone.Reset();
  EXPECT_EQ(root->OpenStream(u"busy", nullptr, kRead, 0, again.Out()), S_OK);
  again.Reset();
  // A storage with a stream open below it is busy too.
  Ref<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, sub.Out()), S_OK);
  ASSERT_EQ(sub->CreateStream(u"deep", kCreate, 0, 0, stream.Out()), S_OK);
  // The storage handle is released, but the stream below it still holds the storage busy.
  sub.Reset();
  EXPECT_EQ(root->DestroyElement(u"sub"), STG_E_ACCESSDENIED);
  stream.Reset();
  EXPECT_EQ(root->DestroyElement(u"sub"), S_OK);
  // The first destroy removed it, so a second finds nothing.
  EXPECT_EQ(root->DestroyElement(u"sub"), STG_E_FILENOTFOUND);
}

TEST(OleStorage, DestroyRenameMoveAndCopy) {
  Sandbox box;
  {
    Ref<IStorage> source;
    ASSERT_EQ(CreateFile("C:\\source.kvl", source), S_OK);
    Ref<IStorage> folder;
    ASSERT_EQ(source->CreateStorage(u"folder", kCreate, 0, 0, folder.Out()), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "big", Pattern(9000, 1)), S_OK);
    ASSERT_EQ(PutStream(folder.get(), "small", Pattern(90, 2)), S_OK);
    ASSERT_EQ(PutStream(source.get(), "gone", Pattern(7000, 3)), S_OK);
    ASSERT_EQ(PutStream(source.get(), "old", "renamed"), S_OK);

    EXPECT_EQ(source->DestroyElement(u"gone"), S_OK);
    EXPECT_EQ(source->RenameElement(u"old", u"new"), S_OK);
    // Renaming onto a name that is taken is refused, not a replacement.
    EXPECT_EQ(source->RenameElement(u"new", u"folder"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(source->RenameElement(u"missing", u"x"), STG_E_FILENOTFOUND);
    // Not into itself.
    EXPECT_EQ(source->MoveElementTo(u"folder", folder.get(), u"loop", STGMOVE_MOVE), STG_E_ACCESSDENIED);
    EXPECT_EQ(source->MoveElementTo(u"folder", folder.get(), u"loop", STGMOVE_COPY), STG_E_ACCESSDENIED);
    // Unlike CreateStream with STGM_CREATE, a move or copy onto an existing name is refused.
    EXPECT_EQ(source->MoveElementTo(u"new", folder.get(), u"big", STGMOVE_COPY), STG_E_FILEALREADYEXISTS);
    // Within the file: the element moves under its new name.
    EXPECT_EQ(source->MoveElementTo(u"new", folder.get(), u"moved", STGMOVE_MOVE), S_OK);
    // An open storage cannot be copied, so the handle is dropped before the copies below.
    folder.Reset();
    // Copied into another file, and copied within this one.
    Ref<IStorage> target;
    ASSERT_EQ(CreateFile("C:\\target.kvl", target), S_OK);
    // Copied into a second file, then duplicated within this one; the original stays.
    EXPECT_EQ(source->MoveElementTo(u"folder", target.get(), u"copy", STGMOVE_COPY), S_OK);
    EXPECT_EQ(source->MoveElementTo(u"folder", source.get(), u"twin", STGMOVE_COPY), S_OK);
  }
  // The folder's final contents: "moved" is the renamed, moved stream, and MOVED sorts before
  // SMALL.
  const std::vector<Entry> folder{{"big", false, 9000, Pattern(9000, 1)},
                                  {"moved", false, 7, "renamed"},
                                  {"small", false, 90, Pattern(90, 2)}};
  // Builds the expected tree for a copy of the folder under the given name: the storage entry,
  // then its three streams.
  const auto under = [&](const std::string& prefix) {
    std::vector<Entry> entries{{prefix, true, 0, ""}};
    for (Entry entry : folder) {
      entry.path = prefix + "/" + entry.path;
      entries.push_back(entry);
    }
    return entries;
  };
  std::vector<Entry> entries;
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\target.kvl", root), S_OK);
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  EXPECT_EQ(entries, under("copy"));
  // Out() releases the target file's root before the source is opened into the same holder.
  ASSERT_EQ(OpenFile("C:\\source.kvl", root), S_OK);
  ASSERT_EQ(ReadTree(root.get(), entries), S_OK);
  // "twin" is shorter than "folder", so its subtree is enumerated first.
  std::vector<Entry> expected = under("twin");
  const std::vector<Entry> original = under("folder");
  expected.insert(expected.end(), original.begin(), original.end());
  EXPECT_EQ(entries, expected);
  // From a file being read, copying out works and moving out does not.
  Ref<IStorage> target;
  ASSERT_EQ(CreateFile("C:\\third.kvl", target), S_OK);
  // The source is now open for reading only, so a move, which would remove the element here, is
  // refused.
  EXPECT_EQ(root->MoveElementTo(u"twin", target.get(), u"again", STGMOVE_MOVE), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->MoveElementTo(u"twin", target.get(), u"again", STGMOVE_COPY), S_OK);
  EXPECT_EQ(ElementNames(target.get()), std::vector<std::string>{"again"});
}

TEST(OleStorage, StatAndClassIds) {
  Sandbox box;
  const CLSID clsid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\stat.kvl", root), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, sub.Out()), S_OK);
    ASSERT_EQ(sub->SetClass(clsid), S_OK);
    STATSTG stat{};
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The root storage is known by its file's path.
    EXPECT_EQ(std::u16string(stat.pwcsName), u"C:\\stat.kvl");
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    // The mode reported is the one the file was created with.
    EXPECT_EQ(stat.grfMode, kCreate);
    CoTaskMemFree(stat.pwcsName);
    // With STATFLAG_NONAME no name is allocated, so there is nothing to free.
    ASSERT_EQ(sub->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.clsid, clsid);
    // 7 matches no STATFLAG value.
    EXPECT_EQ(sub->Stat(&stat, 7), STG_E_INVALIDFLAG);
  }
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\stat.kvl", root), S_OK);
  Ref<IStorage> sub;
  ASSERT_EQ(root->OpenStorage(u"sub", nullptr, kRead, nullptr, 0, sub.Out()), S_OK);
  STATSTG stat{};
  ASSERT_EQ(sub->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), u"sub");
  // The class id written through SetClass survived closing and reopening.
  EXPECT_EQ(stat.clsid, clsid);
  CoTaskMemFree(stat.pwcsName);
  // A file being read cannot change.
  EXPECT_EQ(sub->SetClass(CLSID_NULL), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"sub"), STG_E_ACCESSDENIED);
}

TEST(OleStorage, EnumeratorFetchesSkipsAndResets) {
  Sandbox box;
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile("C:\\enum.kvl", root), S_OK);
  for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_EQ(PutStream(root.get(), name, name), S_OK);
  Ref<IEnumSTATSTG> walker;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, walker.Out()), S_OK);
  // Elements made after the enumerator are not in it.
  ASSERT_EQ(PutStream(root.get(), "f", "f"), S_OK);
  std::array<STATSTG, 3> stats{};
  ULONG fetched = 0;
  ASSERT_EQ(walker->Next(3, stats.data(), &fetched), S_OK);
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(std::u16string(stats[2].pwcsName), u"c");
  // Each stream holds its own one-letter name, so its size is 1.
  EXPECT_EQ(stats[2].cbSize.QuadPart, 1u);
  EXPECT_EQ(stats[2].type, STGTY_STREAM);
  for (STATSTG& stat : stats) CoTaskMemFree(stat.pwcsName);
  // Without a fetched counter, only single-element requests are accepted.
  EXPECT_EQ(walker->Next(2, stats.data(), nullptr), STG_E_INVALIDPARAMETER);
  // Skips "d", leaving only "e".
  EXPECT_EQ(walker->Skip(1), S_OK);
  // Three asked, one left: S_FALSE with fetched set to 1.
  ASSERT_EQ(walker->Next(3, stats.data(), &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"e");
  CoTaskMemFree(stats[0].pwcsName);
  // Skipping at the end reports S_FALSE.
  EXPECT_EQ(walker->Skip(1), S_FALSE);
  ASSERT_EQ(walker->Reset(), S_OK);
  // Reset starts over at "a"; a single-element request may leave fetched null.
  ASSERT_EQ(walker->Next(1, stats.data(), nullptr), S_OK);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"a");
  CoTaskMemFree(stats[0].pwcsName);
}

}  // namespace
