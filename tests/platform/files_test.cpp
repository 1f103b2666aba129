#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hooks.h"
#include "platform/win_files.h"
#include "platform/win_streams.h"
#include "sandbox.h"

namespace {

using testing_support::Sandbox;

TEST(PlatformFiles, CreateStatDeleteRemove) {
  Sandbox box;
  ASSERT_TRUE(CreateDirectoryA("C:\\Temp", nullptr));
  EXPECT_FALSE(CreateDirectoryA("C:\\Temp", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  box.WriteFile("C:\\Temp\\a.txt", "hello");

  struct _stat info;
  ASSERT_EQ(_stat("C:\\Temp\\a.txt", &info), 0);
  EXPECT_EQ(info.st_mode & _S_IFMT, _S_IFREG);
  EXPECT_EQ(info.st_size, 5);
  ASSERT_EQ(_stat("C:\\Temp", &info), 0);
  EXPECT_EQ(info.st_mode & _S_IFMT, _S_IFDIR);
  EXPECT_EQ(_stat("C:\\Temp\\missing", &info), -1);
  EXPECT_EQ(_stat("Q:\\unmapped", &info), -1);

  EXPECT_FALSE(RemoveDirectoryA("C:\\Temp"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileA("C:\\Temp"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileA("C:\\Temp\\a.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\Temp\\a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryA("C:\\Temp"));
  EXPECT_FALSE(std::filesystem::exists(box.Root() / "Temp"));
}

TEST(PlatformFiles, InjectedFailuresCountAndExpire) {
  Sandbox box;
  box.WriteFile("C:\\f.txt", "x");
  auto& hooks = xtplatform::GetHooks();
  hooks.FailNext(xtplatform::FileOp::DeleteFile, 2, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_TRUE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(hooks.Calls(xtplatform::FileOp::DeleteFile), 3u);

  hooks.FailNext(xtplatform::FileOp::Stat, 1, ERROR_FILE_NOT_FOUND);
  struct _stat info;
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
    errno = 0;
    hooks.FailNext(xtplatform::FileOp::RemoveDirectory, 1, c.error);
    EXPECT_FALSE(RemoveDirectoryA("C:\\"));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(errno, c.expected) << c.error;
  }
  errno = 0;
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
  EXPECT_FALSE(xtplatform::OpenInputStream("C:\\Dir").is_open());
  EXPECT_FALSE(xtplatform::OpenInputStream("C:\\Dir\\missing.txt").is_open());
  EXPECT_FALSE(xtplatform::OpenInputStream("Q:\\a.txt").is_open());
}

TEST(PlatformFiles, TempPathIsWindowsFormWithTrailingSeparator) {
  Sandbox box;
  const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", box.Root().c_str(), 1);
  char buffer[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  EXPECT_EQ(std::string(buffer, length), "C:\\");
  EXPECT_EQ(GetTempPathA(2, buffer), length + 1);
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(std::string(buffer, GetTempPathA(MAX_PATH, buffer)), "Z:\\var\\tmp\\");
  if (saved.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
