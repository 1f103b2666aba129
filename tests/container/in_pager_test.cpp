/*
 * Tests InPager, a reader that serves a seekable input from cached pages, by logging every read
 * the input receives through LoggingFile and comparing the bytes delivered with Pattern. The tests
 * cover where each page window falls, reads large enough to skip the pages, replacement once 32
 * pages are held, seeks past the size, inputs shorter than their claimed size, failing reads, and
 * a long random mix. Each test builds a fresh input and pager, and clears the read log just before
 * the step it measures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kvl/filter_exception.h"
#include "kvl/in_pager.h"
#include "stream_doubles.h"

namespace {

using kvl::InPager;
using kvl::SeekOrigin;
using kvl_test::LoggingFile;
using kvl_test::Pattern;
using Reads = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Seeks from the start and reads into a '?'-filled string, then shrinks the string to the count
// GetData returned, so a short read shows as a shorter string. The cast to int32 limits positions
// to below 2^31.
std::string ReadAt(InPager& pager, std::uint32_t position, std::uint32_t length) {
  pager.Seek(static_cast<std::int32_t>(position), SeekOrigin::Begin);
  std::string out(length, '?');
  out.resize(pager.GetData(out.data(), length));
  return out;
}

// Each page is one read of the input: the window it covers.
TEST(InPager, PagesAreAlignedWindowsReachingPastThePosition) {
  // window is the (offset, length) of the one read the input must see for the measured read. For
  // 1900 the page runs from 1280 to 2156, which is 256 past the position. For 1500 it ends at the
  // block end, 2048, because 1500 + 256 = 1756 falls short of it.
  const struct {
    const char* name;
    std::vector<std::uint32_t> before;  // positions read first, 4 bytes each
    std::uint32_t position;
    std::pair<std::uint32_t, std::uint32_t> window;
  } cases[] = {
      {"block start", {}, 0, {0, 1024}},
      {"the first block is read whole", {}, 300, {0, 1024}},
      {"early in a block", {}, 1100, {1024, 1024}},
      {"late in a block starts 256 in", {}, 1500, {1280, 768}},
      {"near the block end reaches 256 past the position", {}, 1900, {1280, 876}},
      {"the input's last block is read whole", {}, 9900, {9216, 784}},
      {"continues where the page before ends", {1500}, 2400, {2048, 1024}},
      {"ends where the next page begins", {4096}, 3500, {3328, 768}},
      {"before a page that begins mid-block", {4500}, 4200, {3328, 1024}},
  };
  // Each case gets its own input and pager, so pages left by an earlier case cannot serve this
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingFile input(Pattern(10000));
    InPager pager(input);
    // The before reads place pages first. The log is then cleared so that only the measured read
    // is compared: for before {4500}, position 4200 gets {3328, 1024}, which ends at 4352, where
    // the earlier page begins.
    for (const std::uint32_t position : c.before) ReadAt(pager, position, 4);
    input.reads.clear();
    EXPECT_EQ(ReadAt(pager, c.position, 4), Pattern(10000).substr(c.position, 4));
    EXPECT_EQ(input.reads, Reads{c.window});
  }
}

// A read of 768 bytes goes to the input at its exact offset and length and leaves no page behind.
// A read of 767 bytes is paged: {4352, 904} ends at 5256 (5000 + 256), and {5256, 888} continues
// to the block end at 6144.
TEST(InPager, ReadsOf768BytesOrMoreBypassThePages) {
  const std::string bytes = Pattern(20000);
  {
    LoggingFile input(bytes);
    InPager pager(input);
    ReadAt(pager, 0, 4);
    input.reads.clear();
    EXPECT_EQ(ReadAt(pager, 5000, 768), bytes.substr(5000, 768));
    EXPECT_EQ(input.reads, (Reads{{5000, 768}}));
    // The direct read left nothing cached, so this 4-byte read has to go to the input.
    ReadAt(pager, 5000, 4);  // no page holds it
    EXPECT_EQ(input.reads.size(), 2u);
  }
  {
    LoggingFile input(bytes);
    InPager pager(input);
    ReadAt(pager, 0, 4);
    input.reads.clear();
    EXPECT_EQ(ReadAt(pager, 5000, 767), bytes.substr(5000, 767));
    EXPECT_EQ(input.reads, (Reads{{4352, 904}, {5256, 888}}));
    input.reads.clear();
    // Both 767-byte pages are still held, so repeating the read costs no input read.
    EXPECT_EQ(ReadAt(pager, 5000, 767), bytes.substr(5000, 767));
    EXPECT_TRUE(input.reads.empty());
  }
}

TEST(InPager, ThirtyThirdPageReusesTheLeastRecentlyUsedNotTheOneJustRead) {
  constexpr std::uint32_t kApart = 4096;
  // The bytes run through 34 × 4096, so a page at 32 × 4096 can hold its full 1024 bytes.
  const std::string bytes = Pattern(34 * kApart);
  LoggingFile input(bytes);
  InPager pager(input);
  // There are 32 reads 4096 apart, so no two pages touch, and each costs exactly one input read.
  // That fills the cache.
  for (std::uint32_t k = 0; k < 32; ++k) ReadAt(pager, k * kApart, 4);
  ASSERT_EQ(input.reads.size(), 32u);

  // Page 1 is the least recently used; reading it makes it the most recent,
  // so the next page takes page 0's place.
  input.reads.clear();
  ReadAt(pager, 1 * kApart, 4);
  ReadAt(pager, 32 * kApart, 4);
  // The new page is read whole at its block, which shows that a slot was freed for it and no other
  // read was needed.
  EXPECT_EQ(input.reads, (Reads{{32 * kApart, 1024}}));

  input.reads.clear();
  // Offsets 8 into pages 1 to 32 are all served from the cache. Only page 0, the one replaced,
  // needs the input again.
  for (std::uint32_t k = 1; k <= 32; ++k) EXPECT_EQ(ReadAt(pager, k * kApart + 8, 4), bytes.substr(k * kApart + 8, 4));
  EXPECT_TRUE(input.reads.empty());
  ReadAt(pager, 0, 4);
  EXPECT_EQ(input.reads.size(), 1u);
}

TEST(InPager, AFullCacheKeepsThePageTheNewOneEndsAgainst) {
  constexpr std::uint32_t kApart = 4096;
  LoggingFile input(Pattern(33 * kApart));
  InPager pager(input);
  for (std::uint32_t k = 0; k < 32; ++k) ReadAt(pager, k * kApart, 4);

  // Page 1 is the least recently used, but the new page ends where page 1
  // begins, so page 0 goes instead.
  input.reads.clear();
  // 4096 − 100 = 3996 gives the window {3328, 768}, which ends at 4096, exactly where page 1
  // begins.
  ReadAt(pager, kApart - 100, 4);
  EXPECT_EQ(input.reads, (Reads{{3328, 768}}));
  // Page 1 survived, so reading 4096 adds no input read. Page 0 was dropped, so reading 0 adds
  // one.
  ReadAt(pager, kApart, 4);
  EXPECT_EQ(input.reads.size(), 1u);
  ReadAt(pager, 0, 4);
  EXPECT_EQ(input.reads.size(), 2u);
}

TEST(InPager, SeeksBeyondTheSizeAreTheInputs) {
  const std::string bytes = Pattern(3000);
  LoggingFile input(bytes);
  InPager pager(input);
  // A seek from the end is passed to the input, so 3000 + 10 = 3010 is returned unchanged, and a
  // read there yields nothing.
  EXPECT_EQ(pager.Seek(10, SeekOrigin::End), 3010u);
  char byte = 0;
  EXPECT_EQ(pager.GetData(&byte, 1), 0u);
  EXPECT_EQ(pager.Seek(-4, SeekOrigin::End), 2996u);
  std::string tail(8, '?');
  tail.resize(pager.GetData(tail.data(), 8));
  EXPECT_EQ(tail, bytes.substr(2996));
  // The read of 8 at 2996 delivered only 4 bytes and moved the position to 3000, so −1000 from the
  // current position gives 2000.
  EXPECT_EQ(pager.Seek(-1000, SeekOrigin::Current), 2000u);
}

TEST(InPager, AnInputShorterThanItsSizeIsReadDirectly) {
  // The input claims 3000 bytes and delivers 2000: pages that cannot be
  // filled are dropped and the bytes that exist are read directly.
  const std::string bytes = Pattern(2000);
  // The input claims 3000 bytes but holds 2000.
  LoggingFile input(bytes, 3000);
  InPager pager(input);
  ReadAt(pager, 0, 4);
  input.reads.clear();

  EXPECT_EQ(ReadAt(pager, 1900, 50), bytes.substr(1900, 50));
  // The page {1024, 1132} would end at 2156, past the 2000 real bytes. It is dropped, and the 50
  // bytes are read directly.
  EXPECT_EQ(input.reads, (Reads{{1024, 1132}, {1900, 50}}));

  input.reads.clear();
  EXPECT_EQ(ReadAt(pager, 1990, 50), bytes.substr(1990));
  // Here the page would be {1024, 1222}. The direct read at 1990 delivers only 10 bytes, so the
  // remaining 40 are asked for at 2000, where nothing is left. The position stops at 2000.
  EXPECT_EQ(input.reads, (Reads{{1024, 1222}, {1990, 50}, {2000, 40}}));
  EXPECT_EQ(pager.Seek(0, SeekOrigin::Current), 2000u);
}

TEST(InPager, AFailingInputIsReportedNotHidden) {
  LoggingFile input(Pattern(10000));
  InPager pager(input);
  ReadAt(pager, 0, 4);
  // With failReads set, LoggingFile throws this number from every read. The pager must let it
  // reach the caller as a FilterException.
  input.failReads = 33013;
  try {
    ReadAt(pager, 5000, 4);
    ADD_FAILURE() << "the failed read passed";
  } catch (const kvl::FilterException& failure) {
    EXPECT_EQ(failure.Id(), 33013);
  }
  input.failReads = 0;
  // Once reads succeed again, the same read returns the right bytes, so the failed attempt left
  // nothing that serves wrong data.
  EXPECT_EQ(ReadAt(pager, 5000, 4), Pattern(10000).substr(5000, 4));
}

// Any mix of seeks and reads delivers exactly the input's bytes.
TEST(InPager, DeliversTheInputsBytesForAnyMixOfSeeksAndReads) {
  constexpr std::uint32_t kSize = 200000;
  const std::string bytes = Pattern(kSize);
  LoggingFile input(bytes);
  InPager pager(input);

  // A fixed-seed linear congruential generator makes every run repeat the same sequence of seeks
  // and reads.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  std::uint32_t position = 0;
  std::uint32_t locality = 0;
  for (int i = 0; i < 20000; ++i) {
    // About one step in eight jumps to a new area. Otherwise targets stay within 6000 bytes of the
    // current area, so pages get reused.
    if (next(8) == 0) locality = next(kSize);
    // The cap of kSize + 16 lets some targets lie past the end, where reads must deliver nothing.
    const std::uint32_t target = std::min(kSize + 16, locality + next(6000));
    switch (next(3)) {
      case 0: position = pager.Seek(static_cast<std::int32_t>(target), SeekOrigin::Begin); break;
      // target − position wraps as unsigned, and the cast turns it into a negative offset, so
      // every origin lands on target.
      case 1: position = pager.Seek(static_cast<std::int32_t>(target - position), SeekOrigin::Current); break;
      default: position = pager.Seek(static_cast<std::int32_t>(target - kSize), SeekOrigin::End); break;
    }
    ASSERT_EQ(position, target);
    const std::uint32_t kind = next(10);
    // 70% of reads are 1–64 bytes, 20% are 700–799 bytes, which straddles the 768-byte bypass, and
    // 10% are 1000–4999 bytes.
    const std::uint32_t length = kind < 7 ? 1 + next(64) : kind < 9 ? 700 + next(100) : 1000 + next(4000);
    std::string out(length, '?');
    out.resize(pager.GetData(out.data(), length));
    const std::string expected = position < kSize ? bytes.substr(position, length) : std::string();
    ASSERT_EQ(out, expected) << "at " << position << " length " << length;
    position += static_cast<std::uint32_t>(out.size());
    // The position must advance by exactly the count delivered, including 0 past the end.
    ASSERT_EQ(pager.Seek(0, SeekOrigin::Current), position);
  }
}

}  // namespace
