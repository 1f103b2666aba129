// Output files that replace their target only when complete: the old file
// stays whole through a failed, abandoned or unfinished write.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/hooks.h"
#include "sandbox.h"

namespace {

using testing_support::Sandbox;
using xtplatform::ReplacingFile;

std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplacingFile, TheTargetChangesOnlyAtCommit) {
  Sandbox box;
  box.WriteFile("C:\\out\\a.kvr", "old");
  {
    ReplacingFile file("C:\\out\\a.kvr");
    ASSERT_TRUE(file.IsOpen()) << file.Error();
    EXPECT_EQ(file.TemporaryPath().rfind("C:\\out\\a.kvr.saving-", 0), 0u) << file.TemporaryPath();
    file.Stream() << "new";
    EXPECT_EQ(box.ReadFile("C:\\out\\a.kvr"), "old");
    ASSERT_TRUE(file.Commit()) << file.Error();
  }
  EXPECT_EQ(box.ReadFile("C:\\out\\a.kvr"), "new");
  EXPECT_EQ(FilesIn(box.Native("C:\\out")), 1u);

  // Abandoned: destroyed without a commit, as when the writer failed.
  {
    ReplacingFile file("C:\\out\\a.kvr");
    file.Stream() << "half";
  }
  EXPECT_EQ(box.ReadFile("C:\\out\\a.kvr"), "new");
  EXPECT_EQ(FilesIn(box.Native("C:\\out")), 1u);

  // A writer that opens the temporary file by its own path; a new target.
  ReplacingFile byPath("C:\\out\\b.tgx");
  ASSERT_TRUE(byPath.IsOpen());
  box.WriteFile(byPath.TemporaryPath(), "tags");
  ASSERT_TRUE(byPath.Commit());
  EXPECT_EQ(box.ReadFile("C:\\out\\b.tgx"), "tags");
  EXPECT_FALSE(byPath.Commit());  // once only
}

TEST(ReplacingFile, FailuresLeaveTheTargetAndSayWhy) {
  Sandbox box;
  box.WriteFile("C:\\out\\a.kvr", "old");
  std::filesystem::create_directories(box.Native("C:\\out\\folder"));

  const struct {
    const char* path;
    const char* error;
  } refused[] = {
      {"C:\\out\\folder", "C:\\out\\folder is a folder"},
      {"C:\\missing\\a.kvr", "cannot write C:\\missing\\a.kvr: No such file or directory"},
      {"Q:\\a.kvr", "Q:\\a.kvr: no such drive or folder"},
  };
  for (const auto& c : refused) {
    ReplacingFile file(c.path);
    EXPECT_FALSE(file.IsOpen()) << c.path;
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_FALSE(file.Commit());
  }

  // The rename fails: the old file stays and no temporary file is left.
  ReplacingFile file("C:\\out\\a.kvr");
  file.Stream() << "new";
  xtplatform::GetHooks().FailNext(xtplatform::FileOp::ReplaceFile, 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.Error(), "cannot replace C:\\out\\a.kvr (error 5)");
  EXPECT_EQ(box.ReadFile("C:\\out\\a.kvr"), "old");
  EXPECT_EQ(FilesIn(box.Native("C:\\out")), 2u);  // a.kvr and the folder

  // A write that fails (the stream broke): refused at commit.
  ReplacingFile broken("C:\\out\\a.kvr");
  broken.Stream().setstate(std::ios::badbit);
  EXPECT_FALSE(broken.Commit());
  EXPECT_EQ(broken.Error(), "cannot write C:\\out\\a.kvr: a write failed");
  EXPECT_EQ(box.ReadFile("C:\\out\\a.kvr"), "old");
  EXPECT_EQ(FilesIn(box.Native("C:\\out")), 2u);
}

TEST(ReplacingFile, NativePathsAndMovesKeepOneTemporaryFile) {
  Sandbox box;
  const std::string target = (box.Root() / "journal.txt").string();
  ReplacingFile first = ReplacingFile::AtNativePath(target);
  ASSERT_TRUE(first.IsOpen()) << first.Error();
  EXPECT_EQ(first.TemporaryPath().rfind("C:\\journal.txt.saving-", 0), 0u) << first.TemporaryPath();
  ReplacingFile moved = std::move(first);
  moved.Stream() << "lines\n";
  ASSERT_TRUE(moved.Commit()) << moved.Error();
  EXPECT_EQ(box.ReadFile("C:\\journal.txt"), "lines\n");
  EXPECT_EQ(FilesIn(box.Root()), 1u);
}

}  // namespace
