/*
 * Tests LZ_OutStream and LZ_InStream, a writer that deflates into a kvl::OutStream and a reader
 * that inflates from a seekable source. Everything the writer produces is checked both with zlib's
 * own uncompress and by reading it back through a source that logs how much each read asks for.
 * Other tests cover the destructor finishing a stream, changing the level mid-stream, cut and
 * trailing input, the error numbers for damaged input and refused parameters, and how a failing
 * target is reported, either thrown or sent to the warning messenger.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvl/failure_report.h"
#include "kvl/lz_streams.h"
#include "kvl/mem_file.h"
#include "stream_doubles.h"

namespace {

using kvl::LZ_CompressionLevel;
using kvl::LZ_InStream;
using kvl::LZ_MemoryLevel;
using kvl::LZ_OutStream;
using kvl::LZ_WindowBits;
using kvl_test::RecordingStream;

// Text-like bytes that compress, and noise that does not.
std::string Compressible(std::size_t size) {
  // Six repeating words in a shuffled order give text-like input that compresses well.
  static const std::string kWords[] = {"story ", "paragraph ", "run ", "style ", "box ", "\r"};
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) out += kWords[(i * 7 + i / 3) % 6];
  out.resize(size);
  return out;
}

// The top byte of a fixed-seed linear congruential generator gives repeatable bytes that barely
// compress.
std::string Noise(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t seed = 99;
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// Writes the whole input in one PutData, finishes the stream, and returns every byte the target
// received.
std::string Deflate(const std::string& data, LZ_WindowBits bits = LZ_WindowBits::Default,
                    LZ_MemoryLevel memory = LZ_MemoryLevel::Default,
                    LZ_CompressionLevel level = LZ_CompressionLevel::Default) {
  RecordingStream target;
  const auto stream = LZ_OutStream::New(target, level, bits, memory);
  stream->PutData(data.data(), static_cast<std::uint32_t>(data.size()));
  stream->Finish();
  return target.bytes;
}

// Reads through zlib directly, to judge the writer by an independent reader.
std::string ZlibInflate(const std::string& compressed, std::size_t expectedSize) {
  // The spare byte also makes the buffer non-empty for an expected size of 0. uncompress accepts
  // only a complete zlib stream, with its header and Adler-32 trailer.
  std::string out(expectedSize + 1, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// A source that logs how much each read asks for.
class LoggingSource : public kvl::MemFile {
 public:
  // PutData leaves the position at the end, so the source rewinds to let the reader start at byte
  // 0.
  explicit LoggingSource(const std::string& bytes) {
    PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Seek(0, kvl::SeekOrigin::Begin);
  }
  std::uint32_t GetData(void* buffer, std::uint32_t length) override {
    asked.push_back(length);
    return MemFile::GetData(buffer, length);
  }
  std::vector<std::uint32_t> asked;
};

// Reads until a read returns less than chunk. When the payload is a multiple of chunk, the final
// read returns 0 and ends the loop.
std::string Inflate(LZ_InStream& stream, std::uint32_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    const std::uint32_t got = stream.GetData(buffer.data(), chunk);
    out.append(buffer, 0, got);
    if (got < chunk) return out;
  }
}

// Returns the id of the FilterException the action throws, or 0 if it throws none. Other exception
// types propagate. A plain function pointer takes only lambdas that capture nothing.
int FailureOf(void (*action)()) {
  try {
    action();
  } catch (const kvl::FilterException& failure) {
    return failure.Id();
  }
  return 0;
}

TEST(LZStreams, RoundTripForEveryParameterSetInUse) {
  const struct {
    LZ_WindowBits bits;
    LZ_MemoryLevel memory;
    LZ_CompressionLevel level;
  } parameters[] = {
      {LZ_WindowBits::Small, LZ_MemoryLevel::Small, LZ_CompressionLevel::Default},      // code-file streams
      {LZ_WindowBits::Default, LZ_MemoryLevel::Default, LZ_CompressionLevel::Default},  // stored layouts, trials
      {LZ_WindowBits::Small, LZ_MemoryLevel::Default, LZ_CompressionLevel::Best},
      {LZ_WindowBits::Default, LZ_MemoryLevel::Small, LZ_CompressionLevel::None},
  };
  // The payloads cover empty input, one byte, sizes on either side of 1024, a large compressible
  // input, and 70000 bytes of noise.
  const std::string payloads[] = {"", "x", Compressible(1023), Compressible(1024), Compressible(200000),
                                  Noise(70000)};
  for (const auto& p : parameters) {
    for (const std::string& payload : payloads) {
      SCOPED_TRACE(testing::Message() << "bits " << static_cast<int>(p.bits) << " memory "
                                      << static_cast<int>(p.memory) << " size " << payload.size());
      RecordingStream target;
      {
        const auto writer = LZ_OutStream::New(target, p.level, p.bits, p.memory);
        // In uneven pieces, as callers write.
        for (std::size_t at = 0; at < payload.size(); at += 4093) {
          const std::size_t piece = std::min<std::size_t>(4093, payload.size() - at);
          writer->PutData(payload.data() + at, static_cast<std::uint32_t>(piece));
        }
        writer->Finish();
      }
      // Every write the writer makes to its target is at most 1024 bytes.
      EXPECT_LE(*std::max_element(target.writes.begin(), target.writes.end()), 1024u);
      EXPECT_EQ(ZlibInflate(target.bytes, payload.size()), payload);

      LoggingSource source(target.bytes);
      // The reader uses the same window bits as the writer. Reading a Default-window stream with
      // Small bits fails, as DamagedInputFailsWithItsNumber shows.
      const auto reader = LZ_InStream::New(source, p.bits);
      EXPECT_EQ(Inflate(*reader, 777), payload);
      EXPECT_TRUE(reader->Ended());
      char more = 0;
      // After the end, further reads return 0 rather than throwing.
      EXPECT_EQ(reader->GetData(&more, 1), 0u);
      // The reader never asks its source for more than 512 bytes at once.
      EXPECT_LE(*std::max_element(source.asked.begin(), source.asked.end()), 512u);
    }
  }
}

TEST(LZStreams, TheDestructorFinishesAnUnfinishedStream) {
  RecordingStream empty;
  { const auto writer = LZ_OutStream::New(empty, LZ_CompressionLevel::Default, LZ_WindowBits::Small, LZ_MemoryLevel::Small); }
  EXPECT_EQ(ZlibInflate(empty.bytes, 0), "");
  EXPECT_FALSE(empty.bytes.empty());

  RecordingStream written;
  {
    const auto writer = LZ_OutStream::New(written, LZ_CompressionLevel::Default, LZ_WindowBits::Default,
                                          LZ_MemoryLevel::Default);
    writer->PutData("layout", 6);
  }
  EXPECT_EQ(ZlibInflate(written.bytes, 6), "layout");
}

TEST(LZStreams, ChangingTheLevelKeepsOneStream) {
  const std::string first = Compressible(50000);
  const std::string second = Noise(30000);
  RecordingStream target;
  const auto writer = LZ_OutStream::New(target, LZ_CompressionLevel::None, LZ_WindowBits::Default,
                                        LZ_MemoryLevel::Default);
  writer->PutData(first.data(), static_cast<std::uint32_t>(first.size()));
  // Switching from None to Best mid-stream still yields one continuous stream that inflates to
  // first + second.
  writer->SetLevel(LZ_CompressionLevel::Best);
  EXPECT_EQ(writer->Level(), LZ_CompressionLevel::Best);
  writer->PutData(second.data(), static_cast<std::uint32_t>(second.size()));
  writer->Finish();
  EXPECT_EQ(ZlibInflate(target.bytes, first.size() + second.size()), first + second);
}

TEST(LZStreams, ATruncatedStreamEndsShortWithoutError) {
  const std::string payload = Noise(10000);
  const std::string whole = Deflate(payload);
  // The cuts are at 0 and 1 byte, halfway, and just before the last byte. Each must deliver a
  // prefix of the payload without throwing.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    kvl::MemFile source;
    source.PutData(whole.data(), static_cast<std::uint32_t>(cut));
    source.Seek(0, kvl::SeekOrigin::Begin);
    const auto reader = LZ_InStream::New(source, LZ_WindowBits::Default);
    const std::string got = Inflate(*reader, 4096);
    EXPECT_EQ(got, payload.substr(0, got.size()));
    EXPECT_LE(got.size(), payload.size());
    EXPECT_FALSE(reader->Ended());  // only the missing checksum tells a cut at the last byte
  }
}

TEST(LZStreams, BytesAfterTheCompressedDataAreConsumedNotDelivered) {
  // Text after the zlib stream's end must be neither delivered nor treated as damage.
  const std::string whole = Deflate("layout") + "trailing bytes";
  kvl::MemFile source;
  source.PutData(whole.data(), static_cast<std::uint32_t>(whole.size()));
  source.Seek(0, kvl::SeekOrigin::Begin);
  const auto reader = LZ_InStream::New(source, LZ_WindowBits::Default);
  EXPECT_EQ(Inflate(*reader, 100), "layout");
  EXPECT_TRUE(reader->Ended());
}

std::string Damaged(std::string bytes, std::size_t at) {
  // XOR with 0x55 flips four bits of the one byte, so the damage is certain.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  return bytes;
}

// Builds, through zlib directly, a stream compressed against a preset dictionary. Its header asks
// for a dictionary the reader is never given.
std::string WithDictionary() {
  z_stream zlib{};
  deflateInit(&zlib, Z_DEFAULT_COMPRESSION);
  const std::string dictionary = "story paragraph run";
  deflateSetDictionary(&zlib, reinterpret_cast<const Bytef*>(dictionary.data()), dictionary.size());
  std::string out(256, '\0');
  std::string in = "story run";
  zlib.next_in = reinterpret_cast<Bytef*>(in.data());
  zlib.avail_in = in.size();
  zlib.next_out = reinterpret_cast<Bytef*>(out.data());
  zlib.avail_out = out.size();
  // With 256 output bytes for 9 input bytes, one Z_FINISH call must complete the stream. out is
  // then cut to the bytes produced.
  EXPECT_EQ(deflate(&zlib, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - zlib.avail_out);
  deflateEnd(&zlib);
  return out;
}

TEST(LZStreams, DamagedInputFailsWithItsNumber) {
  const std::string whole = Deflate(Compressible(5000));
  const struct {
    const char* name;
    std::string input;
    LZ_WindowBits bits;
    int failure;
  } cases[] = {
      {"damaged header", Damaged(whole, 0), LZ_WindowBits::Default, kvl::LZ_ErrorData},
      {"damaged checksum", Damaged(whole, whole.size() - 1), LZ_WindowBits::Default, kvl::LZ_ErrorData},
      {"window larger than the reader's", whole, LZ_WindowBits::Small, kvl::LZ_ErrorData},
      {"preset dictionary", WithDictionary(), LZ_WindowBits::Default, kvl::LZ_ErrorDictionary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvl::MemFile source;
    source.PutData(c.input.data(), static_cast<std::uint32_t>(c.input.size()));
    source.Seek(0, kvl::SeekOrigin::Begin);
    const auto reader = LZ_InStream::New(source, c.bits);
    try {
      Inflate(*reader, 1024);
      ADD_FAILURE() << "damaged input was accepted";
    } catch (const kvl::FilterException& failure) {
      EXPECT_EQ(failure.Id(), c.failure);
      // These failures carry only an id, with no message text.
      EXPECT_EQ(failure.Text(), nullptr);
    }
    // A failed stream stays failed.
    char byte = 0;
    // The failure is kept: further reads throw again and never report an end.
    EXPECT_THROW(reader->GetData(&byte, 1), kvl::FilterException);
    EXPECT_FALSE(reader->Ended());
  }
}

// Level 10, window bits 7 and memory level 0 each lie outside the ranges zlib's init functions
// accept. Each fails while the stream is created.
TEST(LZStreams, ParametersZlibRefusesFailWithStreamError) {
  EXPECT_EQ(FailureOf([] {
              RecordingStream target;
              LZ_OutStream::New(target, LZ_CompressionLevel{10}, LZ_WindowBits::Default, LZ_MemoryLevel::Default);
            }),
            kvl::LZ_ErrorStream);
  EXPECT_EQ(FailureOf([] {
              RecordingStream target;
              LZ_OutStream::New(target, LZ_CompressionLevel::Default, LZ_WindowBits{7}, LZ_MemoryLevel::Default);
            }),
            kvl::LZ_ErrorStream);
  EXPECT_EQ(FailureOf([] {
              RecordingStream target;
              LZ_OutStream::New(target, LZ_CompressionLevel::Default, LZ_WindowBits::Default, LZ_MemoryLevel{0});
            }),
            kvl::LZ_ErrorStream);
  EXPECT_EQ(FailureOf([] {
              kvl::MemFile source;
              LZ_InStream::New(source, LZ_WindowBits{7});
            }),
            kvl::LZ_ErrorStream);
}

// The messenger takes a free function, so warnings are collected in a vector at namespace scope.
std::vector<int> warnings;
void RecordWarning(const kvl::FilterException& report) { warnings.push_back(report.Id()); }

TEST(LZStreams, AFailedFinalWriteReachesTheCaller) {
  warnings.clear();
  kvl::SetWarningMessenger(RecordWarning);
  const std::string payload = Noise(3000);

  // Finish throws the target's failure; the stream then refuses more work,
  // and its destructor neither writes again nor reports twice.
  kvl_test::FullMediumStream full(1500);
  {
    const auto writer = LZ_OutStream::New(full, LZ_CompressionLevel::Default, LZ_WindowBits::Default,
                                          LZ_MemoryLevel::Default);
    writer->PutData(payload.data(), 1000);
    try {
      writer->PutData(payload.data() + 1000, 2000);
      writer->Finish();
      ADD_FAILURE() << "the failed write passed";
    } catch (const kvl::FilterException& failure) {
      EXPECT_EQ(failure.Id(), kvl_test::kMediumFull);
    }
    const int attempts = full.attempts;
    EXPECT_EQ(FailureOf([] { throw kvl::FilterException(0, kvl::sh_MessageType::Error); }), 0);
    try {
      // After the failure, Finish throws LZ_ErrorStream without touching the target again, as the
      // unchanged attempts count shows.
      writer->Finish();
      ADD_FAILURE() << "a failed stream finished";
    } catch (const kvl::FilterException& failure) {
      EXPECT_EQ(failure.Id(), kvl::LZ_ErrorStream);
    }
    EXPECT_EQ(full.attempts, attempts);
  }
  // The failure reached the caller as an exception, so neither it nor the destructor produced a
  // warning.
  EXPECT_TRUE(warnings.empty());

  // Left to the destructor, the failure is reported as a warning.
  kvl_test::FullMediumStream alsoFull(10);
  {
    const auto writer = LZ_OutStream::New(alsoFull, LZ_CompressionLevel::Default, LZ_WindowBits::Default,
                                          LZ_MemoryLevel::Default);
    // This PutData returned, so the failing write comes from the destructor's finish. Nothing can
    // throw it to a caller, so it arrives as one warning with the target's number.
    writer->PutData(payload.data(), 100);
  }
  EXPECT_EQ(warnings, std::vector<int>{kvl_test::kMediumFull});

  // While another failure unwinds, the destructor writes nothing more.
  RecordingStream untouched;
  std::size_t writtenBeforeTheFailure = 0;
  try {
    const auto writer = LZ_OutStream::New(untouched, LZ_CompressionLevel::Default, LZ_WindowBits::Default,
                                          LZ_MemoryLevel::Default);
    writer->PutData(payload.data(), 100);
    writtenBeforeTheFailure = untouched.bytes.size();
    // The writer is destroyed while this exception unwinds. It must not finish the stream then, so
    // the target's size stays as it was.
    throw std::runtime_error("the export failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(untouched.bytes.size(), writtenBeforeTheFailure);
  // The messenger is reset so later tests do not record into warnings.
  kvl::SetWarningMessenger(nullptr);
}

}  // namespace
