#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CnvTools/PathFunctions.h"
#include "platform/hooks.h"
#include "platform/win_types.h"
#include "sandbox.h"
#include "test_helpers.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::Sandbox;
using xtplatform::FileOp;

template <class TStr>
class PathFunctions : public testing::Test {};
TYPED_TEST_SUITE(PathFunctions, BothStringTypes);

TYPED_TEST(PathFunctions, TrimAndCompare) {
  using T = TypeParam;
  T path = S<T>("C:\\a\\\\\\");
  // Returns how many separators were cut, and a second call on the trimmed path cuts none.
  EXPECT_EQ(trimTrailing(path, '\\'), 3u);
  EXPECT_EQ(Narrow(path), "C:\\a");
  EXPECT_EQ(trimTrailing(path, '\\'), 0u);
  T separators = S<T>("\\\\");
  // A string made only of separators trims down to empty.
  EXPECT_EQ(trimTrailing(separators, '\\'), 2u);
  EXPECT_TRUE(separators.empty());

  EXPECT_TRUE(stringsEqual(S<T>("Name.PDF"), S<T>("name.pdf"), false));
  EXPECT_FALSE(stringsEqual(S<T>("Name.PDF"), S<T>("name.pdf"), true));
  EXPECT_TRUE(stringsEqual(S<T>("same"), S<T>("same"), true));
  EXPECT_FALSE(stringsEqual(S<T>("ab"), S<T>("abc"), false));
  // Only A-Z fold: bytes above ASCII compare as they are.
  EXPECT_FALSE(stringsEqual(S<T>("\xC4"), S<T>("\xE4"), false));
}

TYPED_TEST(PathFunctions, Extensions) {
  using T = TypeParam;
  const struct {
    const char* path;
    bool withDot;
    const char* expected;
  } cases[] = {
      {"C:\\dir\\name.txt", false, "txt"},
      {"C:\\dir\\name.txt", true, ".txt"},
      {"C:\\dir\\a.tar.gz", false, "gz"},
      {"C:\\a.b\\file", false, ""},  // the last dot is in a folder name
      {"C:/a.b/file", false, ""},
      {"C:\\dir\\.profile", false, ""},  // a name that begins with its dot
      {".profile", false, ""},
      {"C:.txt", false, ""},
      {"name..txt", false, ""},
      {"noext", false, ""},
      {"name.", true, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(getExtension(S<T>(c.path), c.withDot)), c.expected) << c.path;
  }

  T text = S<T>("a.b.c");
  // With true the dot goes too, and with false only the text after the last dot goes, so "a.b"
  // becomes "a.".
  EXPECT_TRUE(removeExtension(text, '.', true));
  EXPECT_EQ(Narrow(text), "a.b");
  EXPECT_TRUE(removeExtension(text, '.', false));
  EXPECT_EQ(Narrow(text), "a.");
  T plain = S<T>("abc");
  // Without a dot the call returns false and leaves the text unchanged.
  EXPECT_FALSE(removeExtension(plain, '.', true));
  EXPECT_EQ(Narrow(plain), "abc");
}

TYPED_TEST(PathFunctions, FileNames) {
  using T = TypeParam;
  const struct {
    const char* path;
    bool withExtension;
    const char* expected;
  } cases[] = {
      {"report.pdf", true, ""},  // a bare name has no file name here
      {"report.pdf", false, ""},
      {"C:\\x\\report.pdf", false, "report"},
      {"C:\\x\\report.pdf", true, "report.pdf"},
      {"C:\\x\\archive.tar.gz", false, "archive.tar"},
      {"C:\\a.b\\file", false, "file"},
      {"C:\\x\\", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(getFileName(S<T>(c.path), c.withExtension)), c.expected)
        << c.path << (c.withExtension ? " with" : " without") << " extension";
  }
}

TYPED_TEST(PathFunctions, ReplaceExtension) {
  using T = TypeParam;
  const struct {
    const char* path;
    const char* extension;
    bool sameLengthOnly;
    bool addWhenMissing;
    bool result;
    const char* after;
  } cases[] = {
      {"a.TXT", "txt", false, false, true, "a.TXT"},  // differs only in case: kept
      {"a.doc", "pdf", false, false, true, "a.pdf"},
      {"a.doc", ".pdf", false, false, true, "a.pdf"},
      {"C:\\x\\name", ".pdf", false, true, true, "C:\\x\\name.pdf"},
      {"C:\\x\\name", "pdf", false, false, false, "C:\\x\\name"},
      {"a.html", "pdf", true, false, false, "a.html"},
      {"a.htm", "pdf", true, false, true, "a.pdf"},
      {"x", "pdf", true, false, false, "x"},
      {".", "pdf", true, false, false, "."},
  };
  for (const auto& c : cases) {
    T path = S<T>(c.path);
    EXPECT_EQ(replaceExtension(path, S<T>(c.extension), c.sameLengthOnly, c.addWhenMissing), c.result) << c.path;
    EXPECT_EQ(Narrow(path), c.after) << c.path;
  }
}

TYPED_TEST(PathFunctions, SplitPath) {
  using T = TypeParam;
  const struct {
    const char* path;
    bool keepExtension;
    bool result;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\dir\\name.txt", false, true, "C:\\dir", "name", "txt"},
      {"C:\\dir\\name.txt", true, true, "C:\\dir", "name.txt", "txt"},
      {"C:\\Temp\\Work", false, true, "C:\\Temp", "Work", ""},
      {"C:\\dir\\", false, false, "C:\\dir", "", ""},
      {"\\name", false, false, "", "name", ""},
      // No backslash: folder and name are not written.
      {"file.txt", false, false, "untouched", "untouched", "txt"},
  };
  for (const auto& c : cases) {
    T folder = S<T>("untouched");
    T name = S<T>("untouched");
    T extension;
    EXPECT_EQ(splitPath(S<T>(c.path), folder, name, &extension, c.keepExtension), c.result) << c.path;
    EXPECT_EQ(Narrow(folder), c.folder) << c.path;
    EXPECT_EQ(Narrow(name), c.name) << c.path;
    EXPECT_EQ(Narrow(extension), c.extension) << c.path;
  }
  T folder, name;
  // A null extension pointer is accepted.
  EXPECT_TRUE(splitPath(S<T>("C:\\a\\b"), folder, name, nullptr, false));
}

TYPED_TEST(PathFunctions, ExistenceAndSize) {
  using T = TypeParam;
  Sandbox box;
  box.WriteFile("C:\\Temp\\five.txt", "12345");
  bool isFolder = false;
  // An empty path is never found.
  EXPECT_FALSE(pathExists(S<T>(""), &isFolder));
  // A folder still matches with a trailing backslash.
  EXPECT_TRUE(pathExists(S<T>("C:\\Temp\\"), &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_TRUE(pathExists(S<T>("C:\\Temp"), &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_TRUE(pathExists(S<T>("C:\\Temp\\five.txt"), &isFolder));
  EXPECT_FALSE(isFolder);
  isFolder = true;
  EXPECT_FALSE(pathExists(S<T>("C:\\Temp\\missing"), &isFolder));
  EXPECT_TRUE(isFolder);  // untouched on failure
  EXPECT_TRUE(pathExists(S<T>("C:\\Temp\\five.txt")));

  // Missing and empty paths report size 0.
  EXPECT_EQ(getFileSize(S<T>("C:\\Temp\\five.txt")), 5u);
  EXPECT_EQ(getFileSize(S<T>("C:\\Temp\\missing")), 0u);
  EXPECT_EQ(getFileSize(S<T>("")), 0u);
}

TYPED_TEST(PathFunctions, TemporaryFolder) {
  using T = TypeParam;
  Sandbox box;
  std::filesystem::create_directories(box.Native("C:\\Temp"));
  {
    const TempDirOverride tmp((box.Root() / "Temp").string());
    T path;
    EXPECT_TRUE(getTempPath(path));
    EXPECT_EQ(Narrow(path), "C:\\Temp");
    EXPECT_EQ(Narrow(getTempFolder<T>()), "C:\\Temp");

    // When the lookup fails, the output string is left as it was.
    xtplatform::GetHooks().FailNext(FileOp::GetTempPath, 1, ERROR_INVALID_FUNCTION);
    T untouched = S<T>("before");
    EXPECT_FALSE(getTempPath(untouched));
    EXPECT_EQ(Narrow(untouched), "before");
  }
  // When the temporary folder does not exist, getTempPath still writes the path but returns false,
  // and getTempFolder returns empty.
  const TempDirOverride missing((box.Root() / "Gone").string());
  T path;
  EXPECT_FALSE(getTempPath(path));
  EXPECT_EQ(Narrow(path), "C:\\Gone");
  EXPECT_TRUE(getTempFolder<T>().empty());
}

// Records the waits instead of sleeping.
std::vector<DWORD>& InstallSleepRecorder() {
  // The vector is static so that a lambda capturing nothing can push into it. It is cleared on
  // every install, so each case starts with no waits.
  static std::vector<DWORD> waits;
  waits.clear();
  xtplatform::GetHooks().sleep = [](DWORD ms) { waits.push_back(ms); };
  return waits;
}

TYPED_TEST(PathFunctions, RemoveFileRetries) {
  using T = TypeParam;
  const struct {
    int failures;
    bool removed;
    unsigned long attempts;
  } cases[] = {{0, true, 1}, {2, true, 3}, {3, true, 4}, {10, false, 4}};
  for (const auto& c : cases) {
    Sandbox box;
    box.WriteFile("C:\\locked.txt", "x");
    const std::vector<DWORD>& waits = InstallSleepRecorder();
    xtplatform::GetHooks().FailNext(FileOp::DeleteFile, c.failures, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(removeFile(S<T>("C:\\locked.txt"), 3), c.removed) << c.failures << " failures";
    EXPECT_EQ(xtplatform::GetHooks().Calls(FileOp::DeleteFile), c.attempts) << c.failures << " failures";
    EXPECT_EQ(waits, std::vector<DWORD>(c.attempts - 1, 20)) << c.failures << " failures";
    EXPECT_EQ(std::filesystem::exists(box.Native("C:\\locked.txt")), !c.removed);
  }

  Sandbox box;
  const std::vector<DWORD>& waits = InstallSleepRecorder();
  // A missing file is detected before any delete call, so there is no attempt and no wait.
  EXPECT_FALSE(removeFile(S<T>("C:\\missing.txt"), 3));
  EXPECT_EQ(xtplatform::GetHooks().Calls(FileOp::DeleteFile), 0u);
  EXPECT_TRUE(waits.empty());
}

TYPED_TEST(PathFunctions, CreateDirectory) {
  using T = TypeParam;
  Sandbox box;
  CaptureStderr();
  EXPECT_TRUE(createDirectory(S<T>("C:\\New")));
  EXPECT_TRUE(std::filesystem::is_directory(box.Native("C:\\New")));
  EXPECT_FALSE(createDirectory(S<T>("C:\\New")));  // exists: no message
  EXPECT_FALSE(createDirectory(S<T>("")));
  EXPECT_EQ(GetCapturedStderr(), "");

  CaptureStderr();
  // A missing parent is not created, and the failure logs the system error text under
  // createDirectory's title.
  EXPECT_FALSE(createDirectory(S<T>("C:\\Missing\\Child")));
  EXPECT_EQ(GetCapturedStderr(),
            std::string(HeaderName<T>::kText) + "[1653]:createDirectory():\nError: No such file or directory");
}

TYPED_TEST(PathFunctions, RemoveDirectoryRetries) {
  using T = TypeParam;
  Sandbox box;
  box.WriteFile("C:\\Full\\kept.txt", "x");
  const std::vector<DWORD>& waits = InstallSleepRecorder();
  const std::string title = std::string(HeaderName<T>::kText) + "[1683]:removeDirectory():\nError: ";

  // A folder that still holds a file: one message per retry, not for the last attempt.
  CaptureStderr();
  EXPECT_FALSE(removeDirectory(S<T>("C:\\Full"), 3));
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(Occurrences(log, title + "Directory not empty"), 3) << log;
  // Four attempts give three messages and three waits, because the final failed attempt logs
  // nothing.
  EXPECT_EQ(xtplatform::GetHooks().Calls(FileOp::RemoveDirectory), 4u);
  EXPECT_EQ(waits, std::vector<DWORD>(3, 20));

  // Failures that pass.
  std::filesystem::create_directories(box.Native("C:\\Empty"));
  xtplatform::GetHooks().FailNext(FileOp::RemoveDirectory, 2, ERROR_SHARING_VIOLATION);
  CaptureStderr();
  // The two injected busy errors are each logged, the third attempt succeeds, and the trailing
  // backslash is accepted.
  EXPECT_TRUE(removeDirectory(S<T>("C:\\Empty\\"), 3));
  EXPECT_EQ(Occurrences(GetCapturedStderr(), title + "Device or resource busy"), 2);
  EXPECT_FALSE(std::filesystem::exists(box.Native("C:\\Empty")));

  // Not a folder, or missing: nothing is attempted.
  const unsigned long attempts = xtplatform::GetHooks().Calls(FileOp::RemoveDirectory);
  EXPECT_FALSE(removeDirectory(S<T>("C:\\Full\\kept.txt"), 3));
  EXPECT_FALSE(removeDirectory(S<T>("C:\\Nowhere"), 3));
  EXPECT_EQ(xtplatform::GetHooks().Calls(FileOp::RemoveDirectory), attempts);
}

}  // namespace
