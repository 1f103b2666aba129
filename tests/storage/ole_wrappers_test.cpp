// The structured-storage wrappers over real compound files in a sandbox:
// what opening, creating, reading and writing do, and which error number each
// failure of the compound-file layer becomes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvl/ole.h"
#include "platform/hooks.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using kvl::CD_OpenCreate;
using kvl::CD_OpenRead;
using kvl::OLEObject;
using kvl::OLEStorage;
using kvl::OLEStream;
using storage_test::ErrorOf;
using storage_test::Pattern;
using testing_support::Sandbox;

// Reads in 700-byte chunks until GetData returns 0. A 5000-byte stream takes seven full chunks,
// one of 100 bytes, and then the zero that ends the loop.
std::string ReadAll(OLEStream& stream) {
  std::string bytes;
  char buffer[700];
  for (std::uint32_t got; (got = stream.GetData(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  return bytes;
}

void Write(OLEStream& stream, const std::string& bytes) {
  // PutData takes a 32-bit length, so the size is narrowed.
  stream.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// C:\f.kvl holding "sub" (with the stream "inner") and the stream "top".
void MakeSample() {
  // The file is written under CD_OpenCreate, and every wrapper closes when this function returns.
  const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
  OLEStream top(root, u"top", CD_OpenCreate);
  Write(top, Pattern(5000));
  const OLEStorage sub(root, u"sub", CD_OpenCreate);
  OLEStream inner(sub, u"inner", CD_OpenCreate);
  Write(inner, "inner bytes");
}

TEST(OleWrappers, WrittenTreeReadsBackAndParentsMayGoFirst) {
  Sandbox box;
  {
    // The root and sub-storage wrappers go before the stream that is still
    // being written: the stream keeps them open.
    std::vector<OLEStream> streams;
    {
      const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
      const OLEStorage sub = root.OpenStorage(u"sub", CD_OpenCreate);
      streams.push_back(sub.OpenStream(u"late", CD_OpenCreate));
    }
    // Both parent wrappers are already gone here, yet the 3000 bytes are written and read back
    // below.
    Write(streams.back(), Pattern(3000, 1));
  }
  EXPECT_TRUE(OLEObject::IsStorage("C:\\f.kvl"));
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  // The root's name is the path exactly as it was opened.
  EXPECT_EQ(root.Name(), u"C:\\f.kvl");
  // The root holds no stream of its own, so its 3000 bytes come from "late" inside "sub".
  EXPECT_EQ(root.GetSize(), 3000u);
  OLEStream late(OLEStorage(root, u"sub", CD_OpenRead), u"late", CD_OpenRead);
  EXPECT_EQ(late.Name(), u"late");
  EXPECT_EQ(late.GetSize(), 3000u);
  EXPECT_EQ(ReadAll(late), Pattern(3000, 1));
}

TEST(OleWrappers, StreamSeeksCopiesAndResizes) {
  Sandbox box;
  // The library's own create mode writes only; reading back needs both.
  constexpr kvl::CD_OpenMode kReadWrite = STGM_CREATE | STGM_READWRITE;
  // The same mode is used for the root and the stream, so both can be read back.
  const OLEStorage root("C:\\f.kvl", kReadWrite);
  OLEStream stream(root, u"s", kReadWrite);
  Write(stream, "0123456789");
  // A 10-byte stream: 4 back from the end is 6, and then 2 back from there is 4.
  EXPECT_EQ(stream.Seek(-4, kvl::SeekOrigin::End), 6u);
  EXPECT_EQ(stream.Seek(-2, kvl::SeekOrigin::Current), 4u);
  // A read of zero bytes into a null buffer returns 0.
  EXPECT_EQ(stream.GetData(nullptr, 0), 0u);
  // A copy reads on its own position: here from the start.
  OLEStream copy(stream);
  copy.Seek(0, kvl::SeekOrigin::Begin);
  EXPECT_EQ(stream.Seek(0, kvl::SeekOrigin::Current), 4u);
  char two[2];
  ASSERT_EQ(copy.GetData(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "01");
  // Offsets from the beginning are unsigned: the whole 32-bit range counts.
  EXPECT_EQ(stream.Seek(-1, kvl::SeekOrigin::Begin), 0xFFFFFFFFu);

  OLEStream target(root, u"t", kReadWrite);
  stream.Seek(2, kvl::SeekOrigin::Begin);
  // From offset 2 only 8 bytes are left, so a limit of 100 copies 8.
  EXPECT_EQ(stream.CopyData(target, 100), 8u);
  // Shrinking the source does not change the 8 bytes already in the target.
  stream.Resize(3);
  EXPECT_EQ(stream.GetSize(), 3u);
  EXPECT_EQ(target.GetSize(), 8u);

  // A moved-from stream is no longer usable.
  OLEStream moved(std::move(copy));
  // Using the moved-from copy raises OLE_ErrorReverted.
  EXPECT_EQ(ErrorOf([&] { copy.GetData(two, 2); }), kvl::OLE_ErrorReverted);
}

TEST(OleWrappers, ExistenceTestsAnswerWithoutRaising) {
  Sandbox box;
  MakeSample();
  // A plain file that exists but is not a compound file, to tell Exists apart from IsStorage.
  box.WriteFile("C:\\plain.txt", "not a compound file");
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  EXPECT_TRUE(root.StreamExists(u"top"));
  EXPECT_TRUE(root.StorageExists(u"sub"));
  EXPECT_FALSE(root.StreamExists(u"missing"));
  EXPECT_FALSE(root.StorageExists(u"missing"));
  // An element of the other kind does not count.
  EXPECT_FALSE(root.StreamExists(u"sub"));
  EXPECT_FALSE(root.StorageExists(u"top"));

  EXPECT_TRUE(OLEObject::Exists("C:\\plain.txt"));
  EXPECT_FALSE(OLEObject::Exists("C:\\missing.txt"));
  EXPECT_FALSE(OLEObject::IsStorage("C:\\plain.txt"));
  // For a missing path, Exists answers false but IsStorage raises.
  EXPECT_EQ(ErrorOf([] { OLEObject::IsStorage("C:\\missing.kvl"); }), kvl::OLE_ErrorNotFound);
}

TEST(OleWrappers, ItemsAreCopiedMovedRenamedAndDestroyed) {
  Sandbox box;
  MakeSample();
  {
    const OLEStorage source("C:\\f.kvl", CD_OpenRead);
    const OLEStorage target("C:\\g.kvl", CD_OpenCreate);
    // A null new name keeps the name "sub". The last argument false copies; at 490 true moves,
    // which is why "renamed" is gone from the top level but found in "box".
    source.CopyItem(u"sub", target, nullptr, false);
    source.CopyItem(u"top", target, u"copied", false);
    target.RenameItem(u"copied", u"renamed");
    // Named box2 so it does not hide the sandbox called box.
    const OLEStorage box2(target, u"box", CD_OpenCreate);
    target.CopyItem(u"renamed", box2, nullptr, true);
    target.DestroyItem(u"sub");
  }
  const OLEStorage result("C:\\g.kvl", CD_OpenRead);
  EXPECT_FALSE(result.StorageExists(u"sub"));
  EXPECT_FALSE(result.StreamExists(u"renamed"));
  OLEStream moved(OLEStorage(result, u"box", CD_OpenRead), u"renamed", CD_OpenRead);
  EXPECT_EQ(ReadAll(moved), Pattern(5000));
}

TEST(OleWrappers, EnumeratorStepsSkipsAndSeeks) {
  Sandbox box;
  {
    const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
    // Each wrapper is a temporary, so each element is closed as soon as it is created.
    for (const char16_t* name : {u"a", u"bb", u"ccc"}) OLEStream(root, name, CD_OpenCreate);
    OLEStorage(root, u"dddd", CD_OpenCreate);
    // A storage opened for writing only has nothing to list.
    auto unlisted = root.CreateEnumerator();
    EXPECT_FALSE(unlisted.Next());
  }
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  auto items = root.CreateEnumerator();
  // Before the first Next there is no current item.
  EXPECT_EQ(items.ItemName(), nullptr);
  // Next(0) returns true without moving, so the next Next still lands on "a".
  EXPECT_TRUE(items.Next(0));
  ASSERT_TRUE(items.Next());
  EXPECT_EQ(std::u16string(items.ItemName()), u"a");
  // Next(n) moves n items on from the current one.
  ASSERT_TRUE(items.Next(2));  // skips "bb"
  EXPECT_EQ(std::u16string(items.ItemName()), u"ccc");
  EXPECT_FALSE(items.ItemIsStorage());
  ASSERT_TRUE(items.Next());
  EXPECT_TRUE(items.ItemIsStorage());
  EXPECT_FALSE(items.Next());
  // Past the last item the name is null again, and any further Next fails.
  EXPECT_EQ(items.ItemName(), nullptr);
  EXPECT_FALSE(items.Next(3));

  // Seek finds an item by name even after the enumerator has run past the end. The empty stream
  // "bb" has size 0.
  ASSERT_TRUE(items.Seek(u"bb"));
  EXPECT_EQ(std::u16string(items.ItemName()), u"bb");
  EXPECT_EQ(items.GetItemSize(), 0u);
  EXPECT_FALSE(items.Seek(u"zz"));
  // Rewind returns to before the first item, so Next gives "a" again.
  items.Rewind();
  ASSERT_TRUE(items.Next());
  EXPECT_EQ(std::u16string(items.ItemName()), u"a");
}

TEST(OleWrappers, ClassIdIsWrittenAndSet) {
  Sandbox box;
  const std::string id = Pattern(16, 3);
  {
    OLEStorage root("C:\\f.kvl", CD_OpenCreate);
    auto in = storage_test::FileOf(id);
    // Sixteen bytes set the class id. The five-byte input at 542 is refused with false.
    EXPECT_TRUE(root.Stat().ReadClass(in));
    auto shortInput = storage_test::FileOf("short");
    EXPECT_FALSE(root.Stat().ReadClass(shortInput));
  }
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  kvl::MemFile out;
  // The class id written earlier is still there after the file is reopened read-only.
  root.Stat().WriteClass(out);
  EXPECT_EQ(storage_test::Bytes(out), id);
}

// Each failure of the compound-file layer, provoked for real, and the number
// it raises.
TEST(OleWrappers, FailuresRaiseTheirNumbers) {
  Sandbox box;
  MakeSample();
  box.WriteFile("C:\\plain.txt", "not a compound file");
  std::string damaged = box.ReadFile("C:\\f.kvl");
  damaged[30] = 0x20;  // a sector size the format does not know
  box.WriteFile("C:\\damaged.kvl", damaged);
  // A directory where a file is expected gives OLE_ErrorAccessDenied below.
  std::filesystem::create_directory(box.Native("C:\\folder"));

  // Opened read-only and shared by the cases that capture it, so writes through it are refused.
  const OLEStorage root("C:\\f.kvl", CD_OpenRead);
  const struct {
    const char* what;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"missing file", [] { OLEStorage("C:\\missing.kvl", CD_OpenRead); }, kvl::OLE_ErrorNotFound},
      {"missing folder", [] { OLEStorage("C:\\no\\such.kvl", CD_OpenCreate); }, kvl::OLE_ErrorNotFound},
      {"plain file", [] { OLEStorage("C:\\plain.txt", CD_OpenRead); }, kvl::OLE_ErrorOldFormat},
      {"damaged file", [] { OLEStorage("C:\\damaged.kvl", CD_OpenRead); }, kvl::OLE_ErrorUnknown},
      {"folder as file", [] { OLEStorage("C:\\folder", CD_OpenRead); }, kvl::OLE_ErrorAccessDenied},
      {"missing stream", [&] { OLEStream(root, u"missing", CD_OpenRead); }, kvl::OLE_ErrorNotFound},
      {"name too long", [&] { OLEStream(root, u"a name longer than thirty-one units", CD_OpenRead); },
       kvl::OLE_ErrorInvalidName},
      {"null name", [&] { root.OpenStorage(nullptr, CD_OpenRead); }, kvl::OLE_ErrorInvalidPointer},
      {"unknown mode", [&] { OLEStorage("C:\\f.kvl", STGM_TRANSACTED); }, kvl::OLE_ErrorInvalidFunction},
      {"writing a read file", [&] { OLEStream(root, u"top", CD_OpenCreate); }, kvl::OLE_ErrorAccessDenied},
      {"opened twice",
       [&] {
         const OLEStream first(root, u"top", CD_OpenRead);
         // A second open of a stream that is already open is refused.
         OLEStream second(root, u"top", CD_OpenRead);
       },
       kvl::OLE_ErrorAccessDenied},
      {"writing a read stream",
       [&] {
         OLEStream stream(root, u"top", CD_OpenRead);
         stream.PutData("x", 1);
       },
       kvl::OLE_ErrorAccessDenied},
      {"seek before the start",
       [&] {
         OLEStream stream(root, u"top", CD_OpenRead);
         // Seeking to -1 from the current position 0 fails. From Begin, -1 counts as 0xFFFFFFFF
         // instead.
         stream.Seek(-1, kvl::SeekOrigin::Current);
       },
       kvl::OLE_ErrorInvalidFunction},
      {"existing storage is busy",
       [&] {
         const OLEStorage sub(root, u"sub", CD_OpenRead);
         // Asking whether a storage exists while it is open raises instead of answering.
         root.StorageExists(u"sub");
       },
       kvl::OLE_ErrorAccessDenied},
      {"rename onto a name in use",
       [&] {
         const OLEStorage file("C:\\r.kvl", CD_OpenCreate);
         OLEStream(file, u"a", CD_OpenCreate);
         OLEStream(file, u"b", CD_OpenCreate);
         // Renaming onto a name already in use raises OLE_ErrorAlreadyExists.
         file.RenameItem(u"a", u"b");
       },
       kvl::OLE_ErrorAlreadyExists},
      {"destroy a missing item",
       [&] {
         const OLEStorage file("C:\\d.kvl", CD_OpenCreate);
         file.DestroyItem(u"missing");
       },
       kvl::OLE_ErrorNotFound},
  };
  // ErrorOf gives the number each call raises, or 0 when it raises none.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.number) << c.what;
}

// Failures of the file calls under the compound file, injected where the
// compound-file layer makes them, and the number each raises.
TEST(OleWrappers, InjectedFailuresRaiseTheirNumbers) {
  using xtplatform::FileOp;
  const struct {
    const char* what;
    FileOp op;
    DWORD error;
    std::function<void()> call;  // the fault is injected just before the last step
    int number;
  } cases[] = {
      {"open, too many files", FileOp::StorageOpen, ERROR_TOO_MANY_OPEN_FILES,
       [] { OLEStorage("C:\\f.kvl", CD_OpenRead); }, kvl::OLE_ErrorTooManyOpenFiles},
      {"create, no memory", FileOp::StorageOpen, ERROR_NOT_ENOUGH_MEMORY,
       [] { OLEStorage("C:\\new.kvl", CD_OpenCreate); }, kvl::OLE_ErrorOutOfMemory},
      {"open, shared", FileOp::StorageOpen, ERROR_SHARING_VIOLATION, [] { OLEStorage("C:\\f.kvl", CD_OpenRead); },
       kvl::OLE_ErrorAccessDenied},
      {"open, missing", FileOp::StorageOpen, ERROR_FILE_NOT_FOUND, [] { OLEStorage("C:\\f.kvl", CD_OpenRead); },
       kvl::OLE_ErrorNotFound},
      {"read fault", FileOp::StorageRead, ERROR_READ_FAULT, [] { OLEStorage("C:\\f.kvl", CD_OpenRead); },
       kvl::OLE_ErrorUnknown},
      {"write, disk full", FileOp::StorageWrite, ERROR_DISK_FULL,
       [] {
         const OLEStorage root("C:\\new.kvl", CD_OpenCreate);
         OLEStream(root, u"s", CD_OpenCreate).PutData("data", 4);
       },
       kvl::OLE_ErrorMediumFull},
      {"write fault", FileOp::StorageWrite, ERROR_WRITE_FAULT,
       [] {
         const OLEStorage root("C:\\new.kvl", CD_OpenCreate);
         // The stream is held through a unique_ptr that is destroyed at the end of this statement.
         Write(*std::make_unique<OLEStream>(root, u"s", CD_OpenCreate), Pattern(9000));
       },
       kvl::OLE_ErrorWriteFault},
      {"completion, disk full", FileOp::StorageWrite, ERROR_DISK_FULL,
       [] {
         const OLEStorage root("C:\\new.kvl", CD_OpenCreate);
         // Committing the new sub-storage is the write that meets the full disk.
         OLEStorage(root, u"sub", CD_OpenCreate).Commit();
       },
       kvl::OLE_ErrorMediumFull},
  };
  for (const auto& c : cases) {
    Sandbox box;
    MakeSample();
    // Armed after MakeSample, so the sample's own opens and writes succeed and the fault lands in
    // the case's call.
    xtplatform::GetHooks().FailNext(c.op, 1, c.error);
    EXPECT_EQ(ErrorOf(c.call), c.number) << c.what;
  }
}

// Results no test can provoke through the compound-file layer.
TEST(OleWrappers, ResultsWithoutAProvokedCaseMapByTheTable) {
  // Each result is mapped through the table, with several results sharing one number; S_OK alone
  // gives 0.
  const std::pair<HRESULT, int> cases[] = {
      {S_OK, 0},
      {S_FALSE, kvl::OLE_ErrorFalse},
      {E_INVALIDARG, kvl::OLE_ErrorInvalidArgument},
      {STG_E_INVALIDPARAMETER, kvl::OLE_ErrorInvalidArgument},
      {STG_E_INVALIDFLAG, kvl::OLE_ErrorInvalidFunction},
      {STG_E_OLDDLL, kvl::OLE_ErrorOldFormat},
      {STG_E_PATHNOTFOUND, kvl::OLE_ErrorNotFound},
      {STG_E_SHAREVIOLATION, kvl::OLE_ErrorAccessDenied},
      {STG_E_LOCKVIOLATION, kvl::OLE_ErrorAccessDenied},
      {STG_E_REVERTED, kvl::OLE_ErrorReverted},
      {STG_E_CANTSAVE, kvl::OLE_ErrorCantSave},
      {STG_E_WRITEFAULT, kvl::OLE_ErrorWriteFault},
      {STG_E_TOOMANYOPENFILES, kvl::OLE_ErrorTooManyOpenFiles},
      {E_UNEXPECTED, kvl::OLE_ErrorUnexpected},
      {E_OUTOFMEMORY, kvl::OLE_ErrorOutOfMemory},
      {STG_E_INSUFFICIENTMEMORY, kvl::OLE_ErrorOutOfMemory},
      {STG_E_READFAULT, kvl::OLE_ErrorUnknown},
      {STG_E_DOCFILECORRUPT, kvl::OLE_ErrorUnknown},
  };
  for (const auto& [result, number] : cases) EXPECT_EQ(kvl::OLEErrorNumber(result), number) << std::hex << result;
  // Abort raises OLE_ErrorFalse even for S_FALSE, which is a success code.
  EXPECT_EQ(ErrorOf([] { OLEObject::Abort(S_FALSE, nullptr); }), kvl::OLE_ErrorFalse);
}

// Every full-medium result is raised, the first and all later ones: no
// count of them ever turns a failure into a quiet return.
TEST(OleWrappers, FullMediumIsRaisedEveryTime) {
  Sandbox box;
  const OLEStorage root("C:\\f.kvl", CD_OpenCreate);
  OLEStream stream(root, u"s", CD_OpenCreate);
  const std::string block = Pattern(64 * 1024);
  // Eight 64 KiB blocks make 512 KiB against a 256 KiB cap, so at least four writes must fail.
  const storage_test::FileSizeCap cap(256 * 1024);
  int failures = 0;
  for (int i = 0; i < 8; ++i) {
    const int number = ErrorOf([&] { Write(stream, block); });
    if (number != 0) {
      EXPECT_EQ(number, kvl::OLE_ErrorMediumFull);
      ++failures;
    }
  }
  EXPECT_GE(failures, 4);
  // Once the medium is full, a new stream's first write is raised as well.
  EXPECT_EQ(ErrorOf([&] { OLEStream(root, u"t", CD_OpenCreate).PutData(block.data(), 65536); }),
            kvl::OLE_ErrorMediumFull);
}

TEST(OleWrappers, StringsConvertThroughTheAnsiCodePage) {
  const kvl::OLEString narrow("caf\xE9");
  // The narrow byte 0xE9 becomes U+00E9 through the ANSI code page.
  EXPECT_EQ(narrow.Wide(), u"caf\u00E9");
  EXPECT_STREQ(static_cast<const char*>(narrow), "caf\xE9");
  const kvl::OLEString wide(u"\u20AC \u4E00");
  // The euro sign becomes 0x80, and a character with no narrow form becomes '?'.
  EXPECT_EQ(wide.Narrow(), "\x80 ?");
  // The given form stays as given.
  EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(wide)), u"\u20AC \u4E00");
  // A null narrow string converts to an empty wide one.
  EXPECT_EQ(kvl::OLEString(static_cast<const char*>(nullptr)).Wide(), u"");
  // This OLEString reports code page 0.
  EXPECT_EQ(wide.CP(), 0u);
}

// The task allocator gives room for characters and frees what the platform
// hands out from it; what it cannot give is out of memory.
TEST(OleWrappers, TaskAllocatorGivesRoomAndFreesNames) {
  const kvl::OLEStdAllocator<OLECHAR> wide;
  // Room for three characters: two letters and the closing NUL.
  OLECHAR* text = wide.Alloc(3);
  text[0] = u'o';
  text[1] = u'k';
  text[2] = 0;
  EXPECT_EQ(std::u16string(text), u"ok");
  wide.Free(text);
  // Free sets the caller's pointer to null.
  EXPECT_EQ(text, nullptr);
  wide.Free(text);  // nothing to free

  Sandbox box;
  MakeSample();
  IStorage* opened = nullptr;
  ASSERT_EQ(StgOpenStorage(u"C:\\f.kvl", nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &opened), S_OK);
  STATSTG stat{};
  ASSERT_EQ(opened->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  opened->Release();
  const kvl::OLEStdAllocator<OLECHAR> copy(wide);
  // A copy of the allocator frees the name that Stat handed out, and nulls it as well.
  copy.Free(stat.pwcsName);
  EXPECT_EQ(stat.pwcsName, nullptr);

  const kvl::OLEStdAllocator<char> narrow;
  // A request for zero characters still returns something Free accepts.
  char* bytes = narrow.Alloc(0);
  narrow.Free(bytes);
  // A count whose bytes cannot be counted.
  EXPECT_EQ(ErrorOf([&] { wide.Alloc(~std::size_t{0} / 2 + 1); }), kvl::OLE_ErrorOutOfMemory);
}

TEST(OleWrappers, InitGuardPairsInitialisation) {
  const kvl::OleInitGuard outer(true);
  EXPECT_TRUE(outer.Succeeded());
  // A nested guard, made after the outer one, also succeeds.
  const kvl::OleInitGuard nested;
  EXPECT_TRUE(nested.Succeeded());
}

}  // namespace
