/*
 * Tests the emulated Windows file calls against a sandboxed native folder tree. The tests cover
 * creating, stat-ing, deleting, moving and listing files, removing whole folder trees, file locks,
 * input streams and the temporary path. Each test builds a Sandbox whose root is seen as drive C:,
 * writes files through it, calls the Windows-style functions, and then checks the result on the
 * native side through box.Native and box.Root. Faults are injected through the object returned by
 * GetHooks: FailNext makes the next given number of calls of one operation fail with a chosen
 * error, and Calls reports how many calls of an operation were made.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/hooks.h"
#include "platform/win_files.h"
#include "platform/win_streams.h"
#include "sandbox.h"

namespace {

using testing_support::Sandbox;

TEST(PlatformFiles, CreateStatDeleteRemove) {
  Sandbox box;
  ASSERT_TRUE(CreateDirectoryA("C:\\Temp", nullptr));
  // Creating a folder that already exists fails with ERROR_ALREADY_EXISTS; it does not succeed
  // quietly.
  EXPECT_FALSE(CreateDirectoryA("C:\\Temp", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  box.WriteFile("C:\\Temp\\a.txt", "hello");

  struct _stat info;
  ASSERT_EQ(_stat("C:\\Temp\\a.txt", &info), 0);
  // Masking with _S_IFMT keeps only the file-type bits, so a regular file and a folder are told
  // apart exactly; the size 5 is the length of "hello".
  EXPECT_EQ(info.st_mode & _S_IFMT, _S_IFREG);
  EXPECT_EQ(info.st_size, 5);
  ASSERT_EQ(_stat("C:\\Temp", &info), 0);
  EXPECT_EQ(info.st_mode & _S_IFMT, _S_IFDIR);
  EXPECT_EQ(_stat("C:\\Temp\\missing", &info), -1);
  // A drive letter with no mapping fails the same way a missing path does, returning -1.
  EXPECT_EQ(_stat("Q:\\unmapped", &info), -1);

  // The order matters here. The full folder refuses removal, DeleteFileA refuses the folder
  // itself, the file is deleted once and then reported missing, and only after that can the empty
  // folder go.
  EXPECT_FALSE(RemoveDirectoryA("C:\\Temp"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileA("C:\\Temp"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileA("C:\\Temp\\a.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\Temp\\a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryA("C:\\Temp"));
  // The folder is checked on the native side, so the removal is shown to have reached the disk.
  EXPECT_FALSE(std::filesystem::exists(box.Root() / "Temp"));
}

// A folder tree goes whole; a link inside goes without what it names, and
// a link standing for the folder itself is refused.
TEST(PlatformFiles, RemoveDirectoryTreeNeverFollowsALink) {
  Sandbox box;
  box.WriteFile("C:\\kept.txt", "keep");
  std::filesystem::create_directories(box.Native("C:\\t\\inner"));
  box.WriteFile("C:\\t\\inner\\a.pdf", "x");
  // Three links are set up: a file link to kept.txt, a folder link "up" back to the sandbox root,
  // and C:\alias, which names C:\t itself.
  std::filesystem::create_symlink(box.Native("C:\\kept.txt"), box.Native("C:\\t\\link"));
  std::filesystem::create_directory_symlink(box.Root(), box.Native("C:\\t\\up"));
  std::filesystem::create_directory_symlink(box.Native("C:\\t"), box.Native("C:\\alias"));
  // Removing the tree through the alias is refused, and the real tree behind it stays whole.
  EXPECT_FALSE(xtplatform::RemoveDirectoryTree("C:\\alias"));
  EXPECT_TRUE(std::filesystem::exists(box.Native("C:\\t\\inner\\a.pdf")));
  // One injected folder-removal failure inside the tree makes the whole call fail, and it passes
  // ERROR_ACCESS_DENIED up as its last error.
  xtplatform::GetHooks().FailNext(xtplatform::FileOp::RemoveDirectory, 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(xtplatform::RemoveDirectoryTree("C:\\t"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A second call finishes the job, so a tree that was partly removed can be removed again by
  // retrying.
  EXPECT_TRUE(xtplatform::RemoveDirectoryTree("C:\\t"));
  EXPECT_FALSE(std::filesystem::exists(box.Native("C:\\t")));
  // kept.txt survives because both links were removed without going into what they name. Following
  // "up" would have reached the sandbox root and deleted kept.txt too.
  EXPECT_EQ(box.ReadFile("C:\\kept.txt"), "keep");
  // Once the tree is gone, removing it again is reported as a failure.
  EXPECT_FALSE(xtplatform::RemoveDirectoryTree("C:\\t"));
}

// One holder at a time, a lock that ends with its holder's process, and a
// link in the lock file's place that is never followed.
TEST(PlatformFiles, AFileLockHasOneHolderAndEndsWithItsProcess) {
  using Outcome = xtplatform::FileLock::Outcome;
  Sandbox box;
  xtplatform::FileLock first;
  xtplatform::FileLock second;
  // With false, a missing lock file is reported as Missing and is not created. With true, the
  // first holder creates the file and takes the lock.
  EXPECT_EQ(second.Take("C:\\job.lock", false), Outcome::Missing);
  EXPECT_EQ(first.Take("C:\\job.lock", true), Outcome::Taken);
  // A second holder is refused while the first holds the lock, and Held stays false for the
  // refused holder.
  EXPECT_EQ(second.Take("C:\\job.lock", false), Outcome::HeldElsewhere);
  EXPECT_FALSE(second.Held());
  // Release frees the lock but leaves the file in place, which is why the next Take with false
  // finds it and succeeds.
  first.Release();
  EXPECT_EQ(second.Take("C:\\job.lock", false), Outcome::Taken);
  second.Release();

  // The child takes the lock and leaves through _exit, which runs no destructors and calls no
  // Release, just as a crash would.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    xtplatform::FileLock held;
    const bool taken = held.Take("C:\\job.lock", false) == Outcome::Taken;
    // Ends without releasing anything, as a crash would.
    ::_exit(taken ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit status of 0 proves that the child really held the lock before it ended.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent can take the lock at once, so the lock ended with the child's process.
  EXPECT_EQ(first.Take("C:\\job.lock", false), Outcome::Taken);

  box.WriteFile("C:\\victim.txt", "keep");
  std::filesystem::create_symlink(box.Native("C:\\victim.txt"), box.Native("C:\\link.lock"));
  // A link standing where the lock file should be makes Take fail; it does not open the file the
  // link names.
  EXPECT_EQ(second.Take("C:\\link.lock", true), Outcome::Failed);
}

TEST(PlatformFiles, MoveRefusesOrReplacesAnExistingDestinationAsAsked) {
  Sandbox box;
  // Each case gives the flags passed to MoveFileExA, whether the move should succeed, and the last
  // error expected.
  const struct {
    const char* name;
    bool destination;  // a file stands at the destination
    DWORD flags;
    bool moved;
    DWORD error;
  } cases[] = {
      {"free destination", false, 0, true, ERROR_SUCCESS},
      {"taken destination", true, 0, false, ERROR_ALREADY_EXISTS},
      {"taken destination, replaced", true, MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The destination is removed and from.txt is written again on each pass, because a successful
    // move in the previous case used up the source.
    std::filesystem::remove(box.Native("C:\\to.txt"));
    box.WriteFile("C:\\from.txt", "new");
    if (c.destination) box.WriteFile("C:\\to.txt", "old");
    EXPECT_EQ(MoveFileExA("C:\\from.txt", "C:\\to.txt", c.flags) != FALSE, c.moved);
    // In the third case the previous case left ERROR_ALREADY_EXISTS behind, so a successful move
    // must set ERROR_SUCCESS itself.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(box.ReadFile("C:\\to.txt"), c.moved ? "new" : "old");
    // A refused move leaves the source in place; a successful one leaves none.
    EXPECT_EQ(std::filesystem::exists(box.Native("C:\\from.txt")), !c.moved);
  }
  EXPECT_FALSE(MoveFileExA("C:\\missing.txt", "C:\\elsewhere.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // An injected failure makes the move fail and leaves to.txt untouched, still holding "new".
  xtplatform::GetHooks().FailNext(xtplatform::FileOp::MoveFile, 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileExA("C:\\to.txt", "C:\\elsewhere.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(box.ReadFile("C:\\to.txt"), "new");
}

TEST(PlatformFiles, InjectedFailuresCountAndExpire) {
  Sandbox box;
  box.WriteFile("C:\\f.txt", "x");
  auto& hooks = xtplatform::GetHooks();
  // With a count of 2, the first two deletes fail with a sharing violation and the third really
  // deletes. Calls counts all three, the failed calls included.
  hooks.FailNext(xtplatform::FileOp::DeleteFile, 2, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_TRUE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(hooks.Calls(xtplatform::FileOp::DeleteFile), 3u);

  hooks.FailNext(xtplatform::FileOp::Stat, 1, ERROR_FILE_NOT_FOUND);
  struct _stat info;
  // The single injected stat failure is used up by this call, so the same path stats correctly on
  // the next call.
  EXPECT_EQ(_stat("C:\\", &info), -1);
  EXPECT_EQ(_stat("C:\\", &info), 0);
}

TEST(PlatformFiles, FailuresWithoutAPosixCallStillSetErrno) {
  Sandbox box;
  auto& hooks = xtplatform::GetHooks();
  const struct {
    DWORD error;
    int expected;
  } cases[] = {{ERROR_SHARING_VIOLATION, EBUSY}, {ERROR_ACCESS_DENIED, EACCES}, {ERROR_DIR_NOT_EMPTY, ENOTEMPTY}};
  for (const auto& c : cases) {
    // errno is cleared first, so a value left over from an earlier call cannot make the check
    // pass.
    errno = 0;
    // The injected failure never reaches a native call, so errno can only come from the layer
    // mapping the error itself.
    hooks.FailNext(xtplatform::FileOp::RemoveDirectory, 1, c.error);
    EXPECT_FALSE(RemoveDirectoryA("C:\\"));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(errno, c.expected) << c.error;
  }
  errno = 0;
  // An unmapped drive fails before any native call with ERROR_PATH_NOT_FOUND, which maps to
  // ENOENT.
  EXPECT_FALSE(CreateDirectoryA("Q:\\unmapped", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformStreams, InputStreamsOpenFilesOnly) {
  Sandbox box;
  box.WriteFile("C:\\Dir\\a.txt", "abc");
  std::ifstream file = xtplatform::OpenInputStream("C:\\Dir\\a.txt");
  ASSERT_TRUE(file.is_open());
  std::string text;
  EXPECT_TRUE(std::getline(file, text));
  EXPECT_EQ(text, "abc");
  // Only regular files open. A folder, a missing file and an unmapped drive each give a closed
  // stream.
  EXPECT_FALSE(xtplatform::OpenInputStream("C:\\Dir").is_open());
  EXPECT_FALSE(xtplatform::OpenInputStream("C:\\Dir\\missing.txt").is_open());
  EXPECT_FALSE(xtplatform::OpenInputStream("Q:\\a.txt").is_open());
}

TEST(PlatformFiles, TempPathIsWindowsFormWithTrailingSeparator) {
  Sandbox box;
  // TMPDIR is saved so it can be restored at the end, because setenv changes the environment for
  // the whole process.
  const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", box.Root().c_str(), 1);
  char buffer[MAX_PATH];
  // With TMPDIR set to the sandbox root, the result is "C:\\" with a trailing separator, and the
  // length returned leaves out the terminating null.
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  EXPECT_EQ(std::string(buffer, length), "C:\\");
  // A buffer that is too small gets back the size needed, with the null counted: for the 3
  // characters of "C:\\" that is 4.
  EXPECT_EQ(GetTempPathA(2, buffer), length + 1);
  setenv("TMPDIR", "/var/tmp", 1);
  // A native folder outside the sandbox comes back under Z:, and the trailing separator is added
  // even though "/var/tmp" has none.
  EXPECT_EQ(std::string(buffer, GetTempPathA(MAX_PATH, buffer)), "Z:\\var\\tmp\\");
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace

namespace {

// Holds one entry's name and attribute bits, as copied from WIN32_FIND_DATAA.
struct FoundEntry {
  std::string name;
  DWORD attributes;
};

// Collects entries until FindNextFileA fails. It returns an empty vector when FindFirstFileA fails
// and leaves that error for the caller to check.
std::vector<FoundEntry> FindAll(const char* pattern) {
  std::vector<FoundEntry> entries;
  WIN32_FIND_DATAA found{};
  const HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (FindNextFileA(find, &found));
  // The listing must end with ERROR_NO_MORE_FILES and not some other error, and the handle must
  // close.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  return entries;
}

TEST(PlatformFind, AFolderInNameOrderWithHiddenNamesAndLinksThatAreNotFollowed) {
  Sandbox box;
  box.WriteFile("C:\\in\\b.qxp", "bb");
  box.WriteFile("C:\\in\\A.qxp", "a");
  box.WriteFile("C:\\in\\.hidden.qxp", "h");
  box.WriteFile("C:\\in\\sub\\c.kvr", "c");
  // "loop" points back at C:\in, so following it while listing would find the same folder again
  // inside sub.
  std::filesystem::create_directory_symlink(box.Root() / "in", box.Root() / "in" / "sub" / "loop");

  const auto all = FindAll("C:\\in\\*");
  std::vector<std::string> names;
  for (const auto& entry : all) names.push_back(entry.name);
  // The "." and ".." entries come first, then the names in order, with the folder sub listed as an
  // entry but not descended into.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden.qxp", "A.qxp", "b.qxp", "sub"}));
  // A name starting with a dot is marked hidden, but "." and ".." are not.
  EXPECT_EQ(all[2].attributes & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(all[0].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);  // "." and ".." are not hidden
  // A plain file reports exactly FILE_ATTRIBUTE_NORMAL and a folder exactly
  // FILE_ATTRIBUTE_DIRECTORY, with no other bits set.
  EXPECT_EQ(all[3].attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(all[5].attributes, FILE_ATTRIBUTE_DIRECTORY);

  const auto linked = FindAll("C:\\in\\sub\\*");
  // sub holds ".", "..", c.kvr and loop. The link is shown as a folder that is also a reparse
  // point, and is not expanded.
  ASSERT_EQ(linked.size(), 4u);
  EXPECT_EQ(linked[3].name, "loop");
  EXPECT_EQ(linked[3].attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

  // Wildcards in the last component, letter case aside; one entry by its path.
  const auto documents = FindAll("C:\\in\\?.QXP");
  // "?.QXP" matches the one-letter names whatever their case, so it finds A.qxp and b.qxp, with
  // A.qxp first.
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].name, "A.qxp");
  WIN32_FIND_DATAA found{};
  // A path without wildcards yields just that entry with its size ("bb" is 2 bytes), and
  // FindNextFileA then has nothing more.
  const HANDLE single = FindFirstFileA("C:\\in\\b.qxp", &found);
  ASSERT_NE(single, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "b.qxp");
  EXPECT_EQ(found.nFileSizeLow, 2u);
  EXPECT_FALSE(FindNextFileA(single, &found));
  EXPECT_TRUE(FindClose(single));
}

TEST(PlatformFind, MissingEntriesAndInjectedFailures) {
  Sandbox box;
  box.WriteFile("C:\\in\\a.qxp", "a");
  WIN32_FIND_DATAA found{};
  const struct {
    const char* pattern;
    DWORD error;
  } cases[] = {{"C:\\missing\\*", ERROR_PATH_NOT_FOUND},
               {"C:\\in\\*.kvr", ERROR_FILE_NOT_FOUND},
               {"C:\\in\\none.qxp", ERROR_FILE_NOT_FOUND},
               {"C:\\in\\", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FindFirstFileA(c.pattern, &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The injected failure is used up by one FindFirstFileA call, so the next listing sees ".", ".."
  // and a.qxp, three entries.
  xtplatform::GetHooks().FailNext(xtplatform::FileOp::FindFiles, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(FindFirstFileA("C:\\in\\*", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FindAll("C:\\in\\*").size(), 3u);
}

}  // namespace
