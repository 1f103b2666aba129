// Streams: seeking, growing and shrinking across the mini-stream cutoff,
// patching after a backward seek, interleaved growth, clones and copies, and
// the format's size limit.
#include <gtest/gtest.h>

#include <array>

#include "ole_test_support.h"
#include "sandbox.h"

namespace {

using namespace ole_testing;
using testing_support::Sandbox;

// Wraps a signed 64-bit value as the seek offset.
LARGE_INTEGER Offset(std::int64_t value) { return LARGE_INTEGER{value}; }

// A zero move from the current position returns the position without changing it.
std::uint64_t Position(IStream* stream) {
  ULARGE_INTEGER at{};
  stream->Seek(Offset(0), STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

// Each test gets its own sandbox, a freshly created file and one open stream "s" in it.
class OleStream : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateFile("C:\\stream.kvl", root_), S_OK);
    ASSERT_EQ(root_->CreateStream(u"s", kCreate, 0, 0, stream_.Out()), S_OK);
  }

  // Rewinds before reading, and leaves the position at the end.
  std::string Contents() {
    std::string bytes;
    EXPECT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadToEnd(stream_.get(), bytes, 1000), S_OK);
    return bytes;
  }

  // What the file holds once it is complete.
  std::string Reopened() {
    // Every handle on the file is dropped first, so the reopened file is complete.
    stream_.Reset();
    root_.Reset();
    Ref<IStorage> root;
    std::string bytes;
    EXPECT_EQ(OpenFile("C:\\stream.kvl", root), S_OK);
    EXPECT_EQ(GetStream(root.get(), "s", bytes), S_OK);
    return bytes;
  }

  // Declared first, so it is destroyed after the stream and root above it have been released.
  Sandbox box_;
  Ref<IStorage> root_;
  Ref<IStream> stream_;
};

TEST_F(OleStream, SeekFromEachOrigin) {
  ASSERT_EQ(WriteAll(stream_.get(), "0123456789"), S_OK);
  ULARGE_INTEGER at{};
  // 10 - 3 = 7.
  EXPECT_EQ(stream_->Seek(Offset(-3), STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 7u);
  // 7 - 2 = 5, so the read below yields "56789".
  EXPECT_EQ(stream_->Seek(Offset(-2), STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 5u);
  std::string rest;
  ASSERT_EQ(ReadToEnd(stream_.get(), rest), S_OK);
  EXPECT_EQ(rest, "56789");
  // Before the start and past 2^64 are refused.
  EXPECT_EQ(stream_->Seek(Offset(-11), STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
  // From the start, the offset is taken unsigned, so -1 lands on the largest position.
  EXPECT_EQ(stream_->Seek(Offset(-1), STREAM_SEEK_SET, &at), S_OK);  // from the start, unsigned
  EXPECT_EQ(at.QuadPart, UINT64_MAX);
  ASSERT_EQ(stream_->Seek(Offset(INT64_MAX), STREAM_SEEK_SET, nullptr), S_OK);
  // INT64_MAX twice is 2^64 - 2, still in range; two more would pass 2^64 - 1.
  EXPECT_EQ(stream_->Seek(Offset(INT64_MAX), STREAM_SEEK_CUR, nullptr), S_OK);
  EXPECT_EQ(stream_->Seek(Offset(2), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream_->Seek(Offset(0), 3, nullptr), STG_E_INVALIDFUNCTION);
  // Reading past the end gives nothing.
  ULONG got = 1;
  char byte = 0;
  EXPECT_EQ(stream_->Read(&byte, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
}

TEST_F(OleStream, HeaderPatchedAfterABackwardSeek) {
  // The container's way: room for a header, the body, then the header.
  const std::string body = Pattern(10000, 4);
  ASSERT_EQ(WriteAll(stream_.get(), std::string(8, '\0')), S_OK);
  ASSERT_EQ(WriteAll(stream_.get(), body), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // Overwriting the first eight bytes neither grows the stream nor moves the body.
  ASSERT_EQ(WriteAll(stream_.get(), "HEADER!!"), S_OK);
  EXPECT_EQ(Position(stream_.get()), 8u);
  EXPECT_EQ(Reopened(), "HEADER!!" + body);
}

TEST_F(OleStream, WritingPastTheEndFillsTheGapWithZeros) {
  ASSERT_EQ(WriteAll(stream_.get(), "abc"), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(5000), STREAM_SEEK_SET, nullptr), S_OK);
  // Nothing written, nothing grown.
  ASSERT_EQ(stream_->Write("x", 0, nullptr), S_OK);
  STATSTG stat{};
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
  ASSERT_EQ(WriteAll(stream_.get(), "end"), S_OK);
  // The gap from 3 to 5000 is 4997 zero bytes.
  const std::string expected = "abc" + std::string(4997, '\0') + "end";
  EXPECT_EQ(Contents(), expected);
  EXPECT_EQ(Reopened(), expected);
}

// Shrinking and growing again, across the cutoff, never shows old bytes, and
// neither does space given back by a removed stream and taken again.
TEST_F(OleStream, ResizingAcrossTheCutoffShowsOnlyZeros) {
  const std::string data = Pattern(9000, 5);
  ASSERT_EQ(WriteAll(stream_.get(), data), S_OK);
  // Shrinking to 6000 and growing back to 9000 must give zeros in bytes 6000 to 8999, not the old
  // data.
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{6000}), S_OK);
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{9000}), S_OK);
  EXPECT_EQ(Contents(), data.substr(0, 6000) + std::string(3000, '\0'));
  // In the mini stream, and on across the cutoff both ways.
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{300}), S_OK);
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{50}), S_OK);
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{200}), S_OK);
  EXPECT_EQ(Contents(), data.substr(0, 50) + std::string(150, '\0'));
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{5000}), S_OK);
  EXPECT_EQ(Contents(), data.substr(0, 50) + std::string(4950, '\0'));
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{10}), S_OK);
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{0}), S_OK);
  ASSERT_EQ(stream_->SetSize(ULARGE_INTEGER{70}), S_OK);
  EXPECT_EQ(Contents(), std::string(70, '\0'));

  // These streams take space that is given back when they are destroyed and then reused by
  // "fresh".
  ASSERT_EQ(PutStream(root_.get(), "old", Pattern(30000, 6)), S_OK);
  ASSERT_EQ(PutStream(root_.get(), "tiny", Pattern(3000, 7)), S_OK);
  ASSERT_EQ(root_->DestroyElement(u"old"), S_OK);
  ASSERT_EQ(root_->DestroyElement(u"tiny"), S_OK);
  Ref<IStream> fresh;
  ASSERT_EQ(root_->CreateStream(u"fresh", kCreate, 0, 0, fresh.Out()), S_OK);
  // The reused space must read as zeros, first small, then grown large.
  ASSERT_EQ(fresh->SetSize(ULARGE_INTEGER{3000}), S_OK);
  std::string bytes;
  ASSERT_EQ(ReadToEnd(fresh.get(), bytes), S_OK);
  EXPECT_EQ(bytes, std::string(3000, '\0'));
  ASSERT_EQ(fresh->SetSize(ULARGE_INTEGER{30000}), S_OK);
  // The read above left the position at 3000, so it is rewound first.
  ASSERT_EQ(fresh->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(ReadToEnd(fresh.get(), bytes), S_OK);
  EXPECT_EQ(bytes, std::string(30000, '\0'));
}

TEST_F(OleStream, StreamsGrowingInterleavedStayApart) {
  std::array<Ref<IStream>, 3> streams;
  std::array<std::string, 3> written;
  for (int i = 0; i < 3; ++i) {
    const std::u16string name = U16("part" + std::to_string(i));
    ASSERT_EQ(root_->CreateStream(name.c_str(), kCreate, 0, 0, streams[i].Out()), S_OK);
  }
  // Uneven pieces so the streams cross the cutoff and sector ends at
  // different moments.
  for (unsigned round = 0; round < 40; ++round) {
    for (int i = 0; i < 3; ++i) {
      // Stream i gets 100 + 333i + 17 * round bytes: 100, 433 and 766 in round 0; stream 2 totals
      // 43900 bytes over the 40 rounds.
      const std::string piece = Pattern(100 + 333 * i + 17 * round, round * 3 + i);
      ASSERT_EQ(WriteAll(streams[i].get(), piece), S_OK);
      written[i] += piece;
    }
  }
  // All handles go before the reopen; any left open would keep the file from being complete.
  for (auto& stream : streams) stream.Reset();
  stream_.Reset();
  root_.Reset();
  Ref<IStorage> root;
  ASSERT_EQ(OpenFile("C:\\stream.kvl", root), S_OK);
  for (int i = 0; i < 3; ++i) {
    std::string bytes;
    ASSERT_EQ(GetStream(root.get(), "part" + std::to_string(i), bytes), S_OK);
    EXPECT_EQ(bytes, written[i]) << i;
  }
  // Pieces read after a seek, their sectors scattered among the other
  // streams': from the start, across sector ends, up to the end and past it.
  const std::string& big = written[2];
  Ref<IStream> reader;
  ASSERT_EQ(root->OpenStream(u"part2", nullptr, kRead, 0, reader.Out()), S_OK);
  // The last two pieces run past the end, and the final one starts at the end.
  const std::pair<std::size_t, std::size_t> pieces[] = {
      {0, 700}, {511, 2}, {5000, 9000}, {big.size() / 2, 1}, {big.size() - 1000, 1000}, {big.size() - 3, 50},
      {big.size(), 10}};
  for (const auto& [at, length] : pieces) {
    ASSERT_EQ(reader->Seek(Offset(static_cast<std::int64_t>(at)), STREAM_SEEK_SET, nullptr), S_OK);
    std::string piece(length, '\0');
    ULONG got = 0;
    ASSERT_EQ(reader->Read(piece.data(), static_cast<ULONG>(length), &got), S_OK);
    // Short reads are trimmed, and substr clamps the same way, so a read past the end compares
    // against the bytes that exist.
    piece.resize(got);
    EXPECT_EQ(piece, big.substr(at, length)) << at;
  }
}

TEST_F(OleStream, ClonesKeepTheirOwnPositionAndCopyToMovesBytes) {
  const std::string data = Pattern(200000, 8);
  ASSERT_EQ(WriteAll(stream_.get(), data), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(1000), STREAM_SEEK_SET, nullptr), S_OK);
  Ref<IStream> clone;
  ASSERT_EQ(stream_->Clone(clone.Out()), S_OK);
  // A clone starts at its source's position.
  EXPECT_EQ(Position(clone.get()), 1000u);
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // Moving the clone left the original where it was.
  EXPECT_EQ(Position(stream_.get()), 1000u);

  Ref<IStream> target;
  ASSERT_EQ(root_->CreateStream(u"copy", kCreate, 0, 0, target.Out()), S_OK);
  ULARGE_INTEGER read{};
  ULARGE_INTEGER written{};
  // Copies from position 1000, so bytes 1000 to 150999 go to the target.
  ASSERT_EQ(stream_->CopyTo(target.get(), ULARGE_INTEGER{150000}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 150000u);
  EXPECT_EQ(written.QuadPart, 150000u);
  // Asking for more than is left copies up to the end.
  ASSERT_EQ(clone->CopyTo(target.get(), ULARGE_INTEGER{UINT64_MAX}, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, data.size());
  ASSERT_EQ(target->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::string bytes;
  ASSERT_EQ(ReadToEnd(target.get(), bytes), S_OK);
  // The target now holds the first copy followed by the whole data.
  EXPECT_EQ(bytes, data.substr(1000, 150000) + data);
}

TEST_F(OleStream, TheFormatsTwoGibibyteLimitIsAnError) {
  constexpr std::int64_t kLimit = 0x80000000;
  // A 2-byte write here would end at 2^31 + 1, past the limit.
  ASSERT_EQ(stream_->Seek(Offset(kLimit - 1), STREAM_SEEK_SET, nullptr), S_OK);
  // Preset so the check shows the count is cleared on failure.
  ULONG written = 7;
  EXPECT_EQ(stream_->Write("ab", 2, &written), STG_E_DOCFILETOOLARGE);
  EXPECT_EQ(written, 0u);
  // Seeking far past the limit is allowed; only writing there fails.
  ASSERT_EQ(stream_->Seek(Offset(0xFFFFFFFFFF), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream_->Write("ab", 2, nullptr), STG_E_DOCFILETOOLARGE);
  EXPECT_EQ(stream_->SetSize(ULARGE_INTEGER{kLimit + 1}), STG_E_DOCFILETOOLARGE);
  // Nothing changed, and the file is still complete.
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // After the refused calls the stream can still be written and the file reopened.
  ASSERT_EQ(WriteAll(stream_.get(), "fine"), S_OK);
  EXPECT_EQ(Reopened(), "fine");
}

TEST_F(OleStream, AccessFollowsTheOpeningMode) {
  ASSERT_EQ(WriteAll(stream_.get(), "data"), S_OK);
  stream_.Reset();
  Ref<IStream> reader;
  ASSERT_EQ(root_->OpenStream(u"s", nullptr, kRead, 0, reader.Out()), S_OK);
  EXPECT_EQ(reader->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(reader->SetSize(ULARGE_INTEGER{0}), STG_E_ACCESSDENIED);
  reader.Reset();
  Ref<IStream> writer;
  // STGM_WRITE alone opens the stream write-only, so reading is refused below.
  ASSERT_EQ(root_->OpenStream(u"s", nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, writer.Out()), S_OK);
  char byte = 0;
  EXPECT_EQ(writer->Read(&byte, 1, nullptr), STG_E_ACCESSDENIED);
  // Writing at position 0 replaces only the first byte, turning "data" into "Data".
  EXPECT_EQ(WriteAll(writer.get(), "D"), S_OK);
  writer.Reset();
  std::string bytes;
  ASSERT_EQ(GetStream(root_.get(), "s", bytes), S_OK);
  EXPECT_EQ(bytes, "Data");
  // A null out pointer is refused before anything is opened.
  EXPECT_EQ(root_->OpenStream(u"s", nullptr, kRead, 0, nullptr), STG_E_INVALIDPOINTER);
}

}  // namespace
