/*
 * Tests the translation between Windows and native paths through the drive map read from
 * XT_DRIVES. The fixture saves the variable, sets a map of letter=root pairs separated by ";" and
 * restores the old value afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/paths.h"

namespace {

class DriveMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XT_DRIVES")) saved_ = old;
    // A lowercase letter is accepted, and roots are given both with and without a trailing slash.
    setenv("XT_DRIVES", "C=/srv/c/;d=/mnt/data;Z=/", 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("XT_DRIVES"); else setenv("XT_DRIVES", saved_.c_str(), 1);
  }
  std::string saved_;
};

TEST_F(DriveMapTest, WindowsToNative) {
  // The cases show case-insensitive letters, a bare "C:", collapsed double separators, a leading
  // separator taken as Z:, relative paths kept relative, and an empty path staying empty.
  const struct { const char* windows; const char* native; } cases[] = {
      {"C:\\Temp\\Work\\a.txt", "/srv/c/Temp/Work/a.txt"},
      {"c:\\", "/srv/c/"},
      {"C:", "/srv/c/"},
      {"D:\\x\\\\y", "/mnt/data/x/y"},
      {"Z:\\data\\a.qxp", "/data/a.qxp"},
      {"\\data\\a.qxp", "/data/a.qxp"},
      {"rel\\dir\\f", "rel/dir/f"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto native = xtplatform::ToNativePath(c.windows);
    ASSERT_TRUE(native.has_value()) << c.windows;
    EXPECT_EQ(*native, c.native) << c.windows;
  }
  // An unmapped drive or a server path gives an empty optional.
  EXPECT_FALSE(xtplatform::ToNativePath("Q:\\unmapped"));
  EXPECT_FALSE(xtplatform::ToNativePath("\\\\server\\share\\f"));
}

TEST_F(DriveMapTest, NativeToWindowsTakesLongestRoot) {
  EXPECT_EQ(xtplatform::ToWindowsPath("/data/a.qxp"), "Z:\\data\\a.qxp");
  EXPECT_EQ(xtplatform::ToWindowsPath("/srv/c/Temp/x"), "C:\\Temp\\x");
  EXPECT_EQ(xtplatform::ToWindowsPath("/srv/c"), "C:\\");
  // "/srv/cc" starts with the same text as "/srv/c" but is not under that folder, so it falls back
  // to Z:.
  EXPECT_EQ(xtplatform::ToWindowsPath("/srv/cc/x"), "Z:\\srv\\cc\\x");
  EXPECT_EQ(xtplatform::ToWindowsPath("/mnt/data"), "D:\\");
  EXPECT_EQ(xtplatform::ToWindowsPath("rel/x"), "rel\\x");
}

TEST(DefaultDriveMap, ZIsRoot) {
  const char* old = std::getenv("XT_DRIVES");
  const std::string saved = old ? old : "";
  // With no XT_DRIVES set, only Z: is mapped, to "/", so C: fails.
  unsetenv("XT_DRIVES");
  EXPECT_EQ(xtplatform::ToNativePath("Z:\\tmp\\x").value_or("?"), "/tmp/x");
  EXPECT_FALSE(xtplatform::ToNativePath("C:\\tmp"));
  EXPECT_EQ(xtplatform::ToWindowsPath("/tmp/x"), "Z:\\tmp\\x");
  if (old) setenv("XT_DRIVES", saved.c_str(), 1);
}

}  // namespace
