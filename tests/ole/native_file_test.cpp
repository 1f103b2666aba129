// The native file under a compound file: small writes gathered before they
// reach the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "native_file.h"
#include "sandbox.h"

namespace {

using testing_support::Sandbox;
using xtplatform::ole::NativeFile;

std::vector<std::byte> Filled(std::size_t count, int value) { return std::vector<std::byte>(count, std::byte(value)); }

// Writes over the end of the gathered bytes, right after them and inside
// them, then one far off that sends them on: each byte is as written last.
TEST(OleNativeFile, GatheredWritesLandAsWritten) {
  Sandbox box;
  NativeFile file;
  ASSERT_EQ(NativeFile::Create((box.Root() / "gathered.bin").string(), false, file), S_OK);
  ASSERT_EQ(file.WriteAt(0, Filled(100, 1)), S_OK);
  ASSERT_EQ(file.WriteAt(50, Filled(100, 2)), S_OK);
  ASSERT_EQ(file.WriteAt(150, Filled(50, 3)), S_OK);
  ASSERT_EQ(file.WriteAt(20, Filled(10, 4)), S_OK);
  ASSERT_EQ(file.WriteAt(1 << 20, Filled(10, 5)), S_OK);

  std::vector<std::byte> expected = Filled(200, 1);
  std::fill(expected.begin() + 20, expected.begin() + 30, std::byte{4});
  std::fill(expected.begin() + 50, expected.begin() + 150, std::byte{2});
  std::fill(expected.begin() + 150, expected.end(), std::byte{3});
  std::vector<std::byte> back(200);
  ASSERT_EQ(file.ReadAt(0, back), S_OK);
  EXPECT_EQ(back, expected);
  std::vector<std::byte> far(10);
  ASSERT_EQ(file.ReadAt(1 << 20, far), S_OK);
  EXPECT_EQ(far, Filled(10, 5));
}

}  // namespace
