/*
 * Tests MemOutFile, a growable in-memory output, and MemFile, which can also be read back. The
 * tests pin down the growth rule and the zero fill of skipped bytes, Resize and Clear, how seldom
 * appends reallocate, writing a file's own bytes into it, and sizes past 2^32 failing as
 * bad_alloc. For MemFile they check seeks from each origin with reads near the end, and copy and
 * move semantics. The helpers wrap Data/Size, PutData and GetData so the cases compare plain
 * strings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "kvl/mem_file.h"

namespace {

using kvl::MemFile;
using kvl::MemOutFile;
using kvl::SeekOrigin;

std::string Bytes(const MemOutFile& file) { return std::string(file.Data(), file.Size()); }

void Put(MemOutFile& file, const std::string& bytes) {
  file.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The result is cut to the count GetData returned, so reads at or past the end come back shorter
// or empty.
std::string Read(MemFile& file, std::uint32_t length) {
  std::string out(length, '?');
  out.resize(file.GetData(out.data(), length));
  return out;
}

// A new file holds 2 bytes. When a write needs more, the new capacity is length + 2 × position: 1
// + 2 × 10 = 21 and 5 + 20 = 25. At position 0, "abc" needs exactly 3 + 0 = 3.
TEST(MemOutFile, GrowsByLengthPlusTwiceThePositionAndZeroFillsSkippedBytes) {
  const struct {
    std::uint32_t position;
    std::string data;
    std::uint32_t capacity;
    std::string content;
  } cases[] = {
      {0, "a", 2, "a"},                                     // fits the first buffer
      {0, "abc", 3, "abc"},                                 // grows to exactly the need
      {10, "a", 21, std::string(10, '\0') + "a"},           // length + 2 x position
      {10, "abcde", 25, std::string(10, '\0') + "abcde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    MemOutFile file;
    EXPECT_EQ(file.Capacity(), 2u);
    file.Seek(static_cast<std::int32_t>(c.position), SeekOrigin::Begin);
    Put(file, c.data);
    EXPECT_EQ(file.Capacity(), c.capacity);
    EXPECT_EQ(file.Size(), c.content.size());
    // After the write, the position and the size both equal position + length.
    EXPECT_EQ(file.Seek(0, SeekOrigin::Current), c.content.size());
    EXPECT_EQ(Bytes(file), c.content);
  }
}

// Clear keeps the old buffer holding "abcdefgh", so the bytes skipped by the seek must be zeroed
// explicitly rather than show "abcd".
TEST(MemOutFile, SkippedBytesAreZerosAlsoInAReusedBuffer) {
  MemOutFile file;
  Put(file, "abcdefgh");
  file.Clear();
  EXPECT_EQ(file.Size(), 0u);
  file.Seek(4, SeekOrigin::Begin);
  Put(file, "Z");
  EXPECT_EQ(Bytes(file), std::string(4, '\0') + "Z");

  // Resize extends with zeros up to the position too.
  MemOutFile extended;
  Put(extended, "abcdef");
  extended.Clear();
  Put(extended, "xy");
  extended.Seek(5, SeekOrigin::Begin);
  extended.Resize();
  // Resize to position 5 with a size of 2 fills 3 zeros, even though the reused buffer held "cde"
  // there. The capacity becomes exactly 5.
  EXPECT_EQ(Bytes(extended), std::string("xy\0\0\0", 5));
  EXPECT_EQ(extended.Capacity(), 5u);
}

TEST(MemOutFile, ResizeCutsToThePositionAndClearKeepsTheBuffer) {
  MemOutFile file;
  Put(file, "0123456789");
  file.Seek(4, SeekOrigin::Begin);
  // Resize truncates the size to the position and shrinks the capacity to match, here to 4.
  file.Resize();
  EXPECT_EQ(Bytes(file), "0123");
  EXPECT_EQ(file.Capacity(), 4u);

  const std::uint32_t capacity = file.Capacity();
  // Clear resets the size and the position but keeps the allocation.
  file.Clear();
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 0u);
  EXPECT_EQ(file.Capacity(), capacity);
}

// A one-byte append at position p grows the file to 1 + 2p, roughly doubling it. So 100000 appends
// take about log2(100000) ≈ 17 reallocations, under the 20 allowed.
TEST(MemOutFile, AppendingReallocatesLogarithmicallyOften) {
  MemOutFile file;
  int reallocations = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t before = file.Capacity();
    const char byte = static_cast<char>(i);
    file.PutData(&byte, 1);
    if (file.Capacity() != before) ++reallocations;
  }
  EXPECT_EQ(file.Size(), 100000u);
  EXPECT_LT(reallocations, 20);
}

TEST(MemOutFile, WritingItsOwnBytesWhileGrowingCopiesThemIntact) {
  MemOutFile file;
  Put(file, "ab");
  // Each pass appends the whole file to itself: 2 → 4 → 8 → 16 → 32 → 64 bytes, that is 32 copies
  // of "ab". The growth must not free the source before copying.
  for (int i = 0; i < 5; ++i) file.PutData(file.Data(), file.Size());  // the source buffer is replaced mid-write
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "ab";
  EXPECT_EQ(Bytes(file), expected);
}

// Each case's position + length passes 2^32. PutData must throw bad_alloc before changing
// anything, so "keep" stays.
TEST(MemOutFile, SizesThatWouldPassFourGigabytesFailAsOutOfMemory) {
  const struct {
    std::int32_t offset;
    SeekOrigin origin;
    std::uint32_t length;
  } cases[] = {
      {-1, SeekOrigin::Begin, 1},          // position 0xFFFFFFFF
      {-16, SeekOrigin::Begin, 32},        // the end wraps past 2^32
      {-1, SeekOrigin::Current, 2},        // position arithmetic wrapped below 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    MemOutFile file;
    Put(file, "keep");
    // The position returns to 0 so that the Current case computes 0 − 1, which wraps to
    // 0xFFFFFFFF.
    file.Seek(0, SeekOrigin::Begin);
    file.Seek(c.offset, c.origin);
    const std::string data(c.length, 'x');
    EXPECT_THROW(file.PutData(data.data(), c.length), std::bad_alloc);
    EXPECT_EQ(Bytes(file), "keep");
  }
}

TEST(MemFile, SeeksFromEachOriginAndReadsNothingPastTheEnd) {
  MemFile file;
  Put(file, "0123456789");
  // The cases share one file and run in order, each starting where the one before left the
  // position. The unknown-origin case keeps the 3 set by the case before it and reads "34".
  const struct {
    std::int32_t offset;
    SeekOrigin origin;
    std::uint32_t length;
    std::uint32_t seekResult;
    std::string delivered;
    std::uint32_t positionAfter;
  } cases[] = {
      {0, SeekOrigin::Begin, 4, 0, "0123", 4},
      {-2, SeekOrigin::End, 4, 8, "89", 10},
      {0, SeekOrigin::End, 1, 10, "", 10},
      {5, SeekOrigin::End, 1, 15, "", 15},  // beyond the size: nothing, and the position stays
      {3, SeekOrigin::Begin, 0, 3, "", 3},
      {9, static_cast<SeekOrigin>(7), 2, 3, "34", 5},  // an unknown origin leaves the position
  };
  for (const auto& c : cases) {
    // seekResult labels the cases in failure output.
    SCOPED_TRACE(c.seekResult);
    EXPECT_EQ(file.Seek(c.offset, c.origin), c.seekResult);
    EXPECT_EQ(Read(file, c.length), c.delivered);
    EXPECT_EQ(file.Seek(0, SeekOrigin::Current), c.positionAfter);
  }
  file.Seek(4, SeekOrigin::Begin);
  // 4 − 3 = 1.
  EXPECT_EQ(file.Seek(-3, SeekOrigin::Current), 1u);
}

TEST(MemFile, CopiesAndAssignmentsOwnTheirBytes) {
  MemFile original;
  Put(original, "original");
  original.Seek(2, SeekOrigin::Begin);

  // The copy stands at its end (8), not at the original's position 2, and its capacity equals its
  // size.
  MemFile copy(original);
  EXPECT_EQ(Bytes(copy), "original");
  EXPECT_EQ(copy.Seek(0, SeekOrigin::Current), 8u);  // a copy stands at its end
  EXPECT_EQ(copy.Capacity(), 8u);
  Put(copy, "+");
  // The original still writes at its position 2, overwriting 'i' with 'X', while the copy appends.
  // Neither sees the other's write.
  Put(original, "X");
  EXPECT_EQ(Bytes(copy), "original+");
  EXPECT_EQ(Bytes(original), "orXginal");

  MemFile assigned;
  Put(assigned, "to be replaced, longer than the source");
  assigned = original;
  {
    MemFile temporary;
    Put(temporary, "gone");
    // The source is destroyed at the end of the block, so the assigned file must hold its own
    // bytes. The later read of 10 returning "gone" shows the size shrank to 4.
    assigned = temporary;
  }
  EXPECT_EQ(Bytes(assigned), "gone");
  assigned.Seek(0, SeekOrigin::Begin);
  EXPECT_EQ(Read(assigned, 10), "gone");

  MemFile& self = assigned;
  // Self-assignment keeps the contents.
  assigned = self;
  EXPECT_EQ(Bytes(assigned), "gone");

  MemFile moved(std::move(copy));
  EXPECT_EQ(Bytes(moved), "original+");
  // A moved-from file is empty and still accepts writes.
  EXPECT_EQ(copy.Size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from file is empty and usable
  Put(copy, "again");
  EXPECT_EQ(Bytes(copy), "again");
  original = std::move(moved);
  EXPECT_EQ(Bytes(original), "original+");
}

}  // namespace
