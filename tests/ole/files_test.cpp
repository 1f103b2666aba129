// Opening and creating files: errors from the file system and from the
// modes, as storage result codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;

// The file-system error decides the code: a missing file and a missing folder give different
// codes, a file that is not a compound file gives STG_E_FILEALREADYEXISTS, and a folder where a
// file is wanted gives STG_E_ACCESSDENIED. The folder made under box.Root() is the one reached as
// C:\folder.
TEST(OleFiles, FileSystemErrorsAsStorageCodes) {
  Sandbox box;
  box.WriteFile("C:\\plain.txt", "just text, not a compound file");
  std::filesystem::create_directory(box.Root() / "folder");
  Ref<IStorage> root;
  EXPECT_EQ(OpenFile("C:\\missing.kvl", root), STG_E_FILENOTFOUND);
  EXPECT_EQ(OpenFile("C:\\nowhere\\missing.kvl", root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(OpenFile("C:\\plain.txt", root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(OpenFile("C:\\folder", root), STG_E_ACCESSDENIED);
  EXPECT_EQ(OpenFile("Q:\\unmapped.kvl", root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(CreateFile("C:\\nowhere\\new.kvl", root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(CreateFile("C:\\folder", root), STG_E_ACCESSDENIED);
  // Clearing STGM_CREATE from kCreate makes creation over an existing file fail instead of
  // replacing it.
  EXPECT_EQ(CreateFile("C:\\plain.txt", root, kCreate & ~STGM_CREATE), STG_E_FILEALREADYEXISTS);
  // Every failed call above must leave the out reference empty. A pointer left behind by any of
  // them fails this check.
  EXPECT_EQ(root.get(), nullptr);
  // With STGM_CREATE an existing file is replaced.
  ASSERT_EQ(CreateFile("C:\\plain.txt", root), S_OK);
  // Releasing the root closes the file, so its header is written before the file is opened again.
  root.Reset();
  // The plain text was replaced by a compound file, so this open now succeeds.
  EXPECT_EQ(OpenFile("C:\\plain.txt", root), S_OK);
  // A path the ANSI code page cannot hold.
  EXPECT_EQ(StgCreateDocfile(u"C:\\\u0436.kvl", kCreate, 0, root.Out()), STG_E_INVALIDNAME);
}

TEST(OleFiles, ModesTheLayerDoesNotTakeAreRefused) {
  Sandbox box;
  // Each mode is tried both ways, because create and open accept different sets of modes.
  struct Case {
    const char* what;
    DWORD mode;
    HRESULT create;  // StgCreateDocfile
    HRESULT open;    // StgOpenStorage of an existing file
  };
  const std::vector<Case> cases{
      {"read", STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG, S_OK},
      {"write", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, S_OK, STG_E_INVALIDFLAG},
      {"read-write open", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, S_OK, STG_E_INVALIDFUNCTION},
      {"write open", STGM_WRITE | STGM_SHARE_EXCLUSIVE, S_OK, STG_E_INVALIDFUNCTION},
      {"transacted", STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE, STG_E_INVALIDFUNCTION, STG_E_INVALIDFLAG},
      {"transacted read", STGM_TRANSACTED | STGM_READ, STG_E_INVALIDFUNCTION, STG_E_INVALIDFUNCTION},
      {"delete on release", STGM_DELETEONRELEASE | STGM_CREATE | STGM_READWRITE, STG_E_INVALIDFUNCTION,
       STG_E_INVALIDFLAG},
      {"simple", STGM_SIMPLE | STGM_CREATE | STGM_READWRITE, STG_E_INVALIDFUNCTION, STG_E_INVALIDFLAG},
      {"access 3", 3, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {"unknown bit", STGM_READ | 0x100, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {"share 0x50", STGM_READ | 0x50, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
  };
  {
    // The inner block releases this root, so the file exists and is closed before the loop opens
    // it.
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\exists.kvl", root), S_OK);
  }
  for (const Case& c : cases) {
    Ref<IStorage> root;
    // Each case creates its own file, named after c.what, so a create that succeeds in one case
    // never meets a file left by another. The names must stay distinct.
    const std::u16string path = U16("C:\\new-" + std::string(c.what) + ".kvl");
    EXPECT_EQ(StgCreateDocfile(path.c_str(), c.mode, 0, root.Out()), c.create) << c.what;
    // The created root is dropped before the open, so Out() gets an empty reference and the new
    // file is closed.
    root.Reset();
    EXPECT_EQ(StgOpenStorage(u"C:\\exists.kvl", nullptr, c.mode, nullptr, 0, root.Out()), c.open) << c.what;
  }
  Ref<IStorage> root;
  // A null name is refused as unsupported and a null out pointer as invalid. A nonzero reserved
  // argument to StgOpenStorage gives STG_E_INVALIDPARAMETER.
  EXPECT_EQ(StgCreateDocfile(nullptr, kCreate, 0, root.Out()), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(StgCreateDocfile(u"C:\\x.kvl", kCreate, 0, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(StgOpenStorage(u"C:\\exists.kvl", nullptr, kReadRoot, nullptr, 1, root.Out()), STG_E_INVALIDPARAMETER);
}

TEST(OleFiles, ElementsOpenExclusiveWithinTheirParentsAccess) {
  Sandbox box;
  Ref<IStorage> root;
  // The root is write-only, and that access limits every element created or opened below it.
  ASSERT_EQ(CreateFile("C:\\modes.kvl", root, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE), S_OK);
  Ref<IStream> stream;
  Ref<IStorage> storage;
  // Elements must be opened with STGM_SHARE_EXCLUSIVE, so a deny-write share mode is a flag error.
  // Transacted mode is refused as unsupported.
  EXPECT_EQ(root->CreateStream(u"s", STGM_CREATE | STGM_WRITE | STGM_SHARE_DENY_WRITE, 0, 0, stream.Out()),
            STG_E_INVALIDFLAG);
  EXPECT_EQ(root->CreateStream(u"s", STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0, 0, stream.Out()),
            STG_E_INVALIDFUNCTION);
  // A write-only root gives no read access below it.
  EXPECT_EQ(root->CreateStream(u"s", kCreate, 0, 0, stream.Out()), STG_E_ACCESSDENIED);
  // Only a write-only, exclusive mode succeeds here, matching the root's own access.
  ASSERT_EQ(root->CreateStream(u"s", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Out()), S_OK);
  stream.Reset();
  // STGM_CREATE is a flag error on OpenStream. A read below a write-only root is denied.
  EXPECT_EQ(root->OpenStream(u"s", nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, stream.Out()),
            STG_E_INVALIDFLAG);
  EXPECT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, stream.Out()), STG_E_ACCESSDENIED);
  // A nonzero reserved argument is refused even with a valid mode.
  EXPECT_EQ(root->CreateStorage(u"d", kCreate, 1, 0, storage.Out()), STG_E_INVALIDPARAMETER);
  // Releasing the root writes the file out so it can be reopened for reading below.
  root.Reset();

  // A file opened for reading takes no change at all.
  ASSERT_EQ(OpenFile("C:\\modes.kvl", root), S_OK);
  // Creating, opening for write and renaming are all denied under a read-only root, while a read
  // open of the same stream succeeds.
  EXPECT_EQ(root->CreateStream(u"t", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Out()),
            STG_E_ACCESSDENIED);
  EXPECT_EQ(root->OpenStream(u"s", nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, stream.Out()),
            STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"s", u"t"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, stream.Out()), S_OK);
}

}  // namespace
