// Failures of the file calls under a compound file, injected through the
// platform's hooks, and Commit: the completion a writer can ask for while it
// still holds the file, so that a failure of the last writes reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ole_test_support.h"
#include "platform/hooks.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;
using xtplatform::FileOp;
using xtplatform::GetHooks;

// C:\f.kvl holding the stream "s" (5000 bytes).
void MakeSample() {
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile("C:\\f.kvl", root), S_OK);
  ASSERT_EQ(PutStream(root.get(), "s", Pattern(5000, 1)), S_OK);
}

TEST(OleFaults, InjectedFileFailuresBecomeTheirStorageCodes) {
  Ref<IStorage> root;
  Ref<IStream> stream;
  const auto nothing = [] {};
  const auto openStream = [&] {
    ASSERT_EQ(OpenFile("C:\\f.kvl", root), S_OK);
    ASSERT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, stream.Out()), S_OK);
  };
  const auto createStream = [&] {
    ASSERT_EQ(CreateFile("C:\\new.kvl", root), S_OK);
    ASSERT_EQ(root->CreateStream(u"s", kCreate, 0, 0, stream.Out()), S_OK);
  };
  const struct {
    const char* what;
    std::function<void()> setUp;
    FileOp op;
    DWORD error;
    std::function<HRESULT()> call;  // runs with the fault in place
    HRESULT expected;
  } cases[] = {
      {"create, too many files", nothing, FileOp::StorageOpen, ERROR_TOO_MANY_OPEN_FILES,
       [&] { return CreateFile("C:\\new.kvl", root); }, STG_E_TOOMANYOPENFILES},
      {"open, no memory", nothing, FileOp::StorageOpen, ERROR_NOT_ENOUGH_MEMORY,
       [&] { return OpenFile("C:\\f.kvl", root); }, STG_E_INSUFFICIENTMEMORY},
      {"open, shared", nothing, FileOp::StorageOpen, ERROR_SHARING_VIOLATION,
       [&] { return OpenFile("C:\\f.kvl", root); }, STG_E_SHAREVIOLATION},
      {"open, header unreadable", nothing, FileOp::StorageRead, ERROR_READ_FAULT,
       [&] { return OpenFile("C:\\f.kvl", root); }, STG_E_READFAULT},
      {"stream read", openStream, FileOp::StorageRead, ERROR_READ_FAULT,
       [&] {
         char buffer[100];
         return stream->Read(buffer, sizeof buffer, nullptr);
       },
       STG_E_READFAULT},
      {"stream write, disk full", createStream, FileOp::StorageWrite, ERROR_DISK_FULL,
       [&] { return WriteAll(stream.get(), Pattern(100, 2)); }, STG_E_MEDIUMFULL},
      {"stream write, write fault", createStream, FileOp::StorageWrite, ERROR_WRITE_FAULT,
       [&] { return WriteAll(stream.get(), Pattern(9000, 2)); }, STG_E_WRITEFAULT},
  };
  for (const auto& c : cases) {
    Sandbox box;
    MakeSample();
    c.setUp();
    GetHooks().FailNext(c.op, 1, c.error);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(GetHooks().faults[static_cast<std::size_t>(c.op)].remaining, 0) << c.what << ": not reached";
    stream.Reset();
    root.Reset();
  }
}

// A file whose write failed can never be completed: every later change and
// every commit answers the first failure, and no reader takes the file.
TEST(OleFaults, AFailedWriteIsAnsweredByEveryLaterChange) {
  Sandbox box;
  {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile("C:\\w.kvl", root), S_OK);
    Ref<IStream> stream;
    ASSERT_EQ(root->CreateStream(u"s", kCreate, 0, 0, stream.Out()), S_OK);
    ASSERT_EQ(WriteAll(stream.get(), Pattern(3000, 1)), S_OK);
    GetHooks().FailNext(FileOp::StorageWrite, 1, ERROR_WRITE_FAULT);
    EXPECT_EQ(WriteAll(stream.get(), "more"), STG_E_WRITEFAULT);
    EXPECT_EQ(WriteAll(stream.get(), "more"), STG_E_WRITEFAULT);
    EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{10}), STG_E_WRITEFAULT);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
    EXPECT_EQ(PutStream(root.get(), "t", "x"), STG_E_WRITEFAULT);
  }
  Ref<IStorage> root;
  EXPECT_EQ(OpenFile("C:\\w.kvl", root), STG_E_FILEALREADYEXISTS);
}

TEST(OleCommit, CompletesTheFileWhileItsHandlesStayOpen) {
  Sandbox box;
  Ref<IStorage> root;
  ASSERT_EQ(CreateFile("C:\\c.kvl", root), S_OK);
  Ref<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, sub.Out()), S_OK);
  ASSERT_EQ(PutStream(sub.get(), "a", Pattern(100, 1)), S_OK);
  Ref<IStream> growing;
  ASSERT_EQ(root->CreateStream(u"growing", kCreate, 0, 0, growing.Out()), S_OK);
  ASSERT_EQ(WriteAll(growing.get(), Pattern(5000, 2)), S_OK);

  // Any storage of the file commits all of it.
  ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
  // Shorter names come first in the format's order.
  const std::vector<Entry> first{{"sub", true, 0, ""},
                                 {"sub/a", false, 100, Pattern(100, 1)},
                                 {"growing", false, 5000, Pattern(5000, 2)}};
  const auto contents = [&] {
    Ref<IStorage> reader;
    std::vector<Entry> entries;
    const HRESULT opened = OpenFile("C:\\c.kvl", reader);
    if (FAILED(opened)) return std::pair(opened, entries);
    return std::pair(ReadTree(reader.get(), entries), entries);
  };
  EXPECT_EQ(contents(), std::pair(S_OK, first));
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);  // nothing changed: nothing to do
  EXPECT_EQ(contents(), std::pair(S_OK, first));

  // Writing on takes the header away until the file is complete again.
  ASSERT_EQ(WriteAll(growing.get(), Pattern(20000, 3)), S_OK);
  EXPECT_EQ(contents().first, STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(root->Commit(STGC_OVERWRITE), S_OK);
  EXPECT_EQ(contents().second.back().size, 25000u);

  // A change of the tree alone reaches the file when the last handle goes.
  ASSERT_EQ(root->RenameElement(u"sub", u"renamed"), STG_E_ACCESSDENIED);  // still open
  sub.Reset();
  growing.Reset();
  ASSERT_EQ(root->RenameElement(u"sub", u"renamed"), S_OK);
  EXPECT_EQ(root->Commit(0x100), STG_E_INVALIDFLAG);
  root.Reset();
  const auto [opened, entries] = contents();
  ASSERT_EQ(opened, S_OK);
  EXPECT_EQ(entries.at(1).path, "renamed");
  EXPECT_EQ(entries.at(2).bytes, Pattern(100, 1));

  // A file being read has nothing to commit.
  ASSERT_EQ(OpenFile("C:\\c.kvl", root), S_OK);
  EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// Committing changes nothing of what a file holds: committed or not, the
// same content gives the same bytes.
TEST(OleCommit, CommittedFilesHaveTheBytesOfUncommittedOnes) {
  Sandbox box;
  for (const bool commit : {false, true}) {
    Ref<IStorage> root;
    ASSERT_EQ(CreateFile(commit ? "C:\\committed.kvl" : "C:\\plain.kvl", root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "one", Pattern(70000, 1)), S_OK);
    // Many elements, so that the committed directory is longer than the
    // final one.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(PutStream(root.get(), "gone" + std::to_string(i), ""), S_OK);
    if (commit) {
      ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    for (int i = 0; i < 40; ++i) ASSERT_EQ(root->DestroyElement(U16("gone" + std::to_string(i)).c_str()), S_OK);
    ASSERT_EQ(PutStream(root.get(), "two", Pattern(300, 2)), S_OK);
    if (commit) {
      ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
  }
  const std::string committed = box.ReadFile("C:\\committed.kvl");
  const std::string plain = box.ReadFile("C:\\plain.kvl");
  EXPECT_EQ(committed.size(), plain.size());
  EXPECT_TRUE(committed == plain) << "the files differ first at byte "
                                  << std::mismatch(committed.begin(), committed.end(), plain.begin(), plain.end()).first -
                                         committed.begin();
}

// The completion's own writes may fail: Commit answers that failure, every
// later Commit answers it again, and the file stays without a header.
TEST(OleCommit, AFailedCompletionIsAnswered) {
  for (const DWORD error : {ERROR_DISK_FULL, ERROR_WRITE_FAULT}) {
    Sandbox box;
    const HRESULT expected = error == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    {
      Ref<IStorage> root;
      ASSERT_EQ(CreateFile("C:\\f.kvl", root), S_OK);
      ASSERT_EQ(PutStream(root.get(), "s", Pattern(10000, 1)), S_OK);
      GetHooks().FailNext(FileOp::StorageWrite, 1, error);
      EXPECT_EQ(root->Commit(STGC_DEFAULT), expected);
      EXPECT_EQ(root->Commit(STGC_DEFAULT), expected);
    }
    Ref<IStorage> root;
    EXPECT_EQ(OpenFile("C:\\f.kvl", root), STG_E_FILEALREADYEXISTS);
  }
}

}  // namespace
