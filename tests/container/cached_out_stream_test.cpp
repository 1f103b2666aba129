/*
 * Tests CachedOutStream, which gathers PutData calls into a block of 4096 bytes before writing
 * them to a target kvl::OutStream; RecordingStream records each write's length and the bytes
 * received. The cases trace when the cache flushes and when data bypasses it, how GetOffset counts
 * from a first offset, and how an owned target is destroyed. Finish and the destructor flush what
 * is left, but the destructor does not flush while an exception unwinds, and it reports a failed
 * write as a warning instead of throwing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvl/cached_out_stream.h"
#include "kvl/failure_report.h"
#include "stream_doubles.h"

namespace {

using kvl::CachedOutStream;
using kvl_test::Pattern;
using kvl_test::RecordingStream;

using Writes = std::vector<std::uint32_t>;

TEST(CachedOutStream, FlushesOnOverflowAndPassesLargeWritesStraightThrough) {
  // From the cases: a write that does not fit flushes the cache first, and after that flush a
  // write over 2048 bytes goes straight to the target; an empty cache takes anything up to 4096,
  // so 3000 alone is cached but 3000 after a flush is not, and 5000 always bypasses it.
  const struct {
    const char* name;
    Writes writes;
    Writes targetBeforeFinish;
    Writes targetAfterFinish;
  } cases[] = {
      {"fills the block exactly", {4000, 96}, {}, {4096}},
      {"one byte over flushes the cached bytes", {4000, 97}, {4000}, {4000, 97}},
      {"a large write after the flush goes straight through", {4000, 3000}, {4000, 3000}, {4000, 3000}},
      {"a large write into an empty cache that fits is cached", {3000}, {}, {3000}},
      {"larger than a block, nothing cached", {5000}, {5000}, {5000}},
      {"half a block or less is cached again after the flush", {3000, 2048}, {3000}, {3000, 2048}},
      {"just over half a block is not", {3000, 2049}, {3000, 2049}, {3000, 2049}},
      {"many small writes make full blocks", Writes(20, 500), {4000, 4000}, {4000, 4000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStream target;
    std::string written;
    {
      CachedOutStream cache(target);
      std::uint32_t accepted = 0;
      for (const std::uint32_t length : c.writes) {
        // Each write takes the next slice of one pattern, so the bytes the target receives also
        // check their order.
        const std::string data = Pattern(accepted + length).substr(accepted);
        cache.PutData(data.data(), length);
        written += data;
        accepted += length;
        // The offset counts accepted bytes, whether they are cached or already written.
        EXPECT_EQ(cache.GetOffset(), accepted);
      }
      EXPECT_EQ(target.writes, c.targetBeforeFinish);
      cache.Finish();
      EXPECT_EQ(target.writes, c.targetAfterFinish);
    }
    // Finish emptied the cache, so the destructor writes nothing more.
    EXPECT_EQ(target.writes, c.targetAfterFinish);  // nothing left for the destructor
    EXPECT_EQ(target.bytes, written);
  }
}

TEST(CachedOutStream, IgnoresEmptyWrites) {
  RecordingStream target;
  CachedOutStream cache(target);
  // Null data or a zero length is skipped and not counted.
  cache.PutData(nullptr, 10);
  cache.PutData("x", 0);
  cache.Finish();
  EXPECT_EQ(cache.GetOffset(), 0u);
  EXPECT_TRUE(target.writes.empty());
}

// A container whose header of 8 bytes is written last, outside the cache.
class HeaderFirstStream : public CachedOutStream {
 public:
  // The second argument is the first offset; this form owns its target.
  explicit HeaderFirstStream(std::unique_ptr<kvl::OutStream> target) : CachedOutStream(std::move(target), 8) {}
};

TEST(CachedOutStream, CountsFromTheFirstOffsetAndDestroysAnOwnedTarget) {
  int destroyed = 0;
  auto owned = std::make_unique<RecordingStream>(&destroyed);
  RecordingStream& target = *owned;
  {
    HeaderFirstStream stream(std::move(owned));
    // Counting starts at the given offset, and the three bytes stay cached.
    EXPECT_EQ(stream.GetOffset(), 8u);
    stream.PutData("abc", 3);
    EXPECT_EQ(stream.GetOffset(), 11u);
    EXPECT_TRUE(target.writes.empty());
  }
  // The owned target is destroyed with the stream, exactly once.
  EXPECT_EQ(destroyed, 1);
}

TEST(CachedOutStream, DestructorFlushesButNotWhileAnExceptionUnwinds) {
  RecordingStream kept;
  { CachedOutStream cache(kept); cache.PutData("kept", 4); }
  EXPECT_EQ(kept.bytes, "kept");

  RecordingStream dropped;
  try {
    CachedOutStream cache(dropped);
    cache.PutData("dropped", 7);
    throw std::runtime_error("the operation failed");
  } catch (const std::runtime_error&) {
  }
  // The exception unwound past the destructor, so the cached bytes were never written.
  EXPECT_TRUE(dropped.writes.empty());
}

std::vector<int> warnings;
// Messenger that keeps only the id of each warning.
void RecordWarning(const kvl::FilterException& report) { warnings.push_back(report.Id()); }

TEST(CachedOutStream, AFailedFinalWriteReachesTheCaller) {
  warnings.clear();
  kvl::SetWarningMessenger(RecordWarning);

  // Through Finish, as a thrown failure; the destructor does not write again.
  kvl_test::FullMediumStream full(3);
  {
    CachedOutStream cache(full);
    cache.PutData("four", 4);
    try {
      cache.Finish();
      ADD_FAILURE() << "the failed write passed";
    } catch (const kvl::FilterException& failure) {
      EXPECT_EQ(failure.Id(), kvl_test::kMediumFull);
    }
  }
  // One attempt: after Finish fails, the destructor does not retry the write.
  EXPECT_EQ(full.attempts, 1);
  EXPECT_TRUE(warnings.empty());

  // Left to the destructor, as a warning instead of a lost write.
  kvl_test::FullMediumStream alsoFull(3);
  { CachedOutStream cache(alsoFull); cache.PutData("four", 4); }
  EXPECT_EQ(warnings, std::vector<int>{kvl_test::kMediumFull});
  // Restores the default messenger so later tests see normal warnings.
  kvl::SetWarningMessenger(nullptr);
}

}  // namespace
