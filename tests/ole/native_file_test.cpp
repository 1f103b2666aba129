// The native file under a compound file: small writes gathered before they
// reach the file, and reads of a file opened for reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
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

// Reads of a file opened for reading, small ones taken from the bytes read
// ahead and long ones straight from the file, one after another in an
// order that takes each kind inside, across and past what was read ahead
// and the file's end: each gives the file's bytes, zeros past its end.
TEST(OleNativeFile, ReadsGiveTheFilesBytesWhateverTheirSize) {
  Sandbox box;
  const std::string path = (box.Root() / "read.bin").string();
  std::vector<std::byte> bytes(300000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 7 % 251);
  {
    NativeFile file;
    ASSERT_EQ(NativeFile::Create(path, false, file), S_OK);
    ASSERT_EQ(file.WriteAt(0, bytes), S_OK);
    ASSERT_EQ(file.Flush(), S_OK);
  }
  NativeFile file;
  ASSERT_EQ(NativeFile::OpenForReading(path, file), S_OK);
  const std::pair<std::size_t, std::size_t> reads[] = {
      {0, 512},       {512, 20000},   {20512, 512},    {1000, 30000},   // inside, then past the bytes read ahead
      {70000, 16383}, {86383, 16384}, {86000, 100},    {200000, 70000},  // about the longest read ahead
      {299000, 512},  {299900, 20000}, {310000, 512},  {280000, 40000}};  // at the end and past it
  for (const auto& [at, length] : reads) {
    std::vector<std::byte> got(length, std::byte{0xEE});
    ASSERT_EQ(file.ReadAt(at, got), S_OK) << at;
    std::vector<std::byte> expected(length, std::byte{0});
    if (at < bytes.size()) {
      const std::size_t inside = std::min(length, bytes.size() - at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), inside, expected.begin());
    }
    EXPECT_EQ(got, expected) << at << " " << length;
  }
}

}  // namespace
