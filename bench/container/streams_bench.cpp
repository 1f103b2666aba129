// Throughput of the container's lowest layers on the shapes the code file
// produces: deflate and inflate with each window and memory level in use, and
// many small writes through the write cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "kvl/cached_out_stream.h"
#include "kvl/lz_streams.h"
#include "kvl/mem_file.h"

namespace {

using kvl::LZ_CompressionLevel;
using kvl::LZ_MemoryLevel;
using kvl::LZ_WindowBits;

// Cycles six words by (i*7 + i/3) % 6, so the text repeats without being one short period: i = 0
// gives "story ", 1 gives "paragraph ", 3 gives (21 + 1) % 6 = 4, "box "; then it is cut to
// exactly size.
std::string Text(std::size_t size) {
  static const std::string kWords[] = {"story ", "paragraph ", "run ", "style ", "box ", "\r"};
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) out += kWords[(i * 7 + i / 3) % 6];
  out.resize(size);
  return out;
}

// A multiple of 1024, so the 1024-byte writes below cover it exactly.
constexpr std::size_t kPayload = 1 << 20;

void Deflate(benchmark::State& state) {
  // The registered pairs are window 10 with memory level 3, and window 15 with memory level 8.
  const auto bits = static_cast<LZ_WindowBits>(state.range(0));
  const auto memory = static_cast<LZ_MemoryLevel>(state.range(1));
  const std::string payload = Text(kPayload);
  for (auto _ : state) {
    kvl::MemFile target;
    const auto writer = kvl::LZ_OutStream::New(target, LZ_CompressionLevel::Default, bits, memory);
    for (std::size_t at = 0; at < payload.size(); at += 1024) writer->PutData(payload.data() + at, 1024);
    writer->Finish();
    benchmark::DoNotOptimize(target.Size());
  }
  // Bytes processed are the iterations times the payload, so the report gives throughput of
  // uncompressed input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}
BENCHMARK(Deflate)->Args({10, 3})->Args({15, 8});

void Inflate(benchmark::State& state) {
  const auto bits = static_cast<LZ_WindowBits>(state.range(0));
  const auto memory = static_cast<LZ_MemoryLevel>(state.range(1));
  const std::string payload = Text(kPayload);
  // Compressed once, outside the timed loop, so only inflation is timed.
  kvl::MemFile compressed;
  {
    const auto writer = kvl::LZ_OutStream::New(compressed, LZ_CompressionLevel::Default, bits, memory);
    writer->PutData(payload.data(), static_cast<std::uint32_t>(payload.size()));
    writer->Finish();
  }
  std::string buffer(4096, '\0');
  for (auto _ : state) {
    // Rewound each round so every reader starts at the first compressed byte.
    compressed.Seek(0, kvl::SeekOrigin::Begin);
    const auto reader = kvl::LZ_InStream::New(compressed, bits);
    // Reads stop at the first one that does not fill the buffer.
    while (reader->GetData(buffer.data(), 4096) == 4096) {
    }
    benchmark::DoNotOptimize(reader->Ended());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}
BENCHMARK(Inflate)->Args({10, 3})->Args({15, 8});

// The code file writes 4- and 8-byte fields and 13-byte records.
void CachedSmallWrites(benchmark::State& state) {
  // Thirteen bytes, the largest size written below, so no write reads past the array.
  const char record[13] = {};
  for (auto _ : state) {
    kvl::MemFile target;
    kvl::CachedOutStream cache(target);
    // Sizes cycle 4 to 13 bytes.
    for (int i = 0; i < 100000; ++i) cache.PutData(record, 4 + (i % 10));
    cache.Finish();
    benchmark::DoNotOptimize(cache.GetOffset());
  }
}
BENCHMARK(CachedSmallWrites);

}  // namespace
