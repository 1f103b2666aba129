// Speed of the compound-file layer. Run from a Release build:
//   bench_ole [--benchmark_filter=Large]
// Files go to a fresh folder below $TMPDIR (default /tmp), removed at the end;
// reads find them in the page cache, as the system's reads usually do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ole.h"
#include "platform/paths.h"

namespace {

// 256 MiB, written as 256 writes of the 1 MiB chunk; the loops step by kChunk and rely on this
// division being exact.
constexpr std::size_t kLargeSize = 256u << 20;
constexpr std::size_t kChunk = 1u << 20;
constexpr int kFolders = 100;
constexpr int kStreamsPerFolder = 100;
// Creation replaces any existing file or element of the same name and opens it for exclusive
// writing. kRead opens existing streams and storages read-only and exclusively.
constexpr DWORD kCreate = STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// The bench folder, and Windows paths of files in it.
class Folder {
 public:
  // mkdtemp replaces the six X's in place with a unique suffix and creates the folder; writing
  // through pattern.data() is allowed since C++17. Failure throws, so no benchmark runs without
  // the folder.
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/durno-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    native_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(native_, ignored);
  }
  std::string Native(const std::string& name) const { return native_ + "/" + name; }
  // Each byte of the converted path becomes one UTF-16 unit of the same value; going through
  // unsigned char keeps bytes above 127 from turning negative.
  std::u16string Windows(const std::string& name) const {
    std::u16string path;
    for (const char c : xtplatform::ToWindowsPath(Native(name))) path.push_back(static_cast<unsigned char>(c));
    return path;
  }

 private:
  std::string native_;
};

// One folder serves every benchmark. Because it is a function-local static, it is removed with all
// its files after the benchmarks finish.
const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

// The 1 MiB is filled once from each byte's index by a fixed multiply and shift, so every write
// and every run uses identical bytes.
const std::vector<char>& Chunk() {
  static const std::vector<char> chunk = [] {
    std::vector<char> bytes(kChunk);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    return bytes;
  }();
  return chunk;
}

// Sizes of the small streams: 50 to 2049 bytes, about 10 MB in all.
std::size_t SmallSize(int folder, int stream) { return 50 + (folder * 7919 + stream * 104729) % 2000; }

// The prefix and decimal number are widened char by char, for example ("stream", 7) gives
// u"stream7".
std::u16string Name(const char* prefix, int number) {
  std::u16string name;
  for (const char c : std::string(prefix) + std::to_string(number)) name.push_back(static_cast<char16_t>(c));
  return name;
}

// Releasing and then nulling the pointer makes a second call on the same variable do nothing.
template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Any failed step throws with a short label instead of letting a benchmark time partial work.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Writes one stream named "large" of 256 full chunks. The stream is released before the root
// storage that holds it.
void WriteLarge(const std::string& name) {
  IStorage* root = nullptr;
  IStream* stream = nullptr;
  Check(StgCreateDocfile(TheFolder().Windows(name).c_str(), kCreate, 0, &root) == S_OK, "create");
  Check(root->CreateStream(u"large", kCreate, 0, 0, &stream) == S_OK, "create stream");
  for (std::size_t done = 0; done < kLargeSize; done += kChunk) {
    Check(stream->Write(Chunk().data(), kChunk, nullptr) == S_OK, "write");
  }
  Release(stream);
  Release(root);
}

// Writes 100 storages folder0 to folder99, each holding 100 streams stream0 to stream99. Each
// stream gets the first SmallSize(f, s) bytes of the chunk, which is between 50 and 2049.
void WriteTree(const std::string& name) {
  IStorage* root = nullptr;
  Check(StgCreateDocfile(TheFolder().Windows(name).c_str(), kCreate, 0, &root) == S_OK, "create");
  for (int f = 0; f < kFolders; ++f) {
    IStorage* folder = nullptr;
    Check(root->CreateStorage(Name("folder", f).c_str(), kCreate, 0, 0, &folder) == S_OK, "create storage");
    for (int s = 0; s < kStreamsPerFolder; ++s) {
      IStream* stream = nullptr;
      Check(folder->CreateStream(Name("stream", s).c_str(), kCreate, 0, 0, &stream) == S_OK, "create stream");
      Check(stream->Write(Chunk().data(), static_cast<ULONG>(SmallSize(f, s)), nullptr) == S_OK, "write");
      Release(stream);
    }
    Release(folder);
  }
  Release(root);
}

// The sum of every small stream's size. It counts the bytes for all tree benchmarks, both compound
// and plain.
std::size_t TreeBytes() {
  std::size_t total = 0;
  for (int f = 0; f < kFolders; ++f) {
    for (int s = 0; s < kStreamsPerFolder; ++s) total += SmallSize(f, s);
  }
  return total;
}

// The files the read benchmarks read, written once.
void EnsureInputs() {
  // The static lambda runs once, on the first read benchmark's call, so all four inputs exist
  // before any timed loop. large.bin holds the same 256 MiB as large.cfb, and tree.bin holds the
  // small streams back to back in the same order, which gives the plain-file baselines.
  static const bool written = [] {
    WriteLarge("large.cfb");
    WriteTree("tree.cfb");
    const int out = ::open(TheFolder().Native("large.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < kLargeSize; done += kChunk) Check(::write(out, Chunk().data(), kChunk) > 0, "write");
    ::close(out);
    const int tree = ::open(TheFolder().Native("tree.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int f = 0; f < kFolders; ++f) {
      for (int s = 0; s < kStreamsPerFolder; ++s) Check(::write(tree, Chunk().data(), SmallSize(f, s)) > 0, "write");
    }
    ::close(tree);
    return true;
  }();
  (void)written;
}

// A nonzero exit status marks the benchmark as errored, but the remaining rounds still run.
void RunTool(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError("the reader failed");
}

// Runs a probe command and treats exit status 0 as the tool being present.
bool HaveTool(const char* check) { return std::system(check) == 0; }

// 256 MiB stream.

// Writes start from no file: cutting the last round's file short would be
// timed too, and frees its pages while the next round dirties new ones.
void RemoveUntimed(benchmark::State& state, const std::string& name) {
  // Pausing around the unlink keeps the removal and its freeing of pages out of the measured time.
  state.PauseTiming();
  ::unlink(TheFolder().Native(name).c_str());
  state.ResumeTiming();
}

void BM_LargeWrite_Ours(benchmark::State& state) {
  // The first call builds the chunk here, so its setup is not timed inside the first round.
  Chunk();
  for (auto _ : state) {
    RemoveUntimed(state, "large-write.cfb");
    WriteLarge("large-write.cfb");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

void BM_LargeWrite_PlainFile(benchmark::State& state) {
  Chunk();
  for (auto _ : state) {
    RemoveUntimed(state, "large-write.bin");
    const int out = ::open(TheFolder().Native("large-write.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < kLargeSize; done += kChunk) Check(::write(out, Chunk().data(), kChunk) > 0, "write");
    ::close(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

// Each round opens the file and stream again, so open cost is part of the figure.
void BM_LargeRead_Ours(benchmark::State& state) {
  EnsureInputs();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    IStorage* root = nullptr;
    IStream* stream = nullptr;
    Check(StgOpenStorage(TheFolder().Windows("large.cfb").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                         nullptr, 0, &root) == S_OK,
          "open");
    Check(root->OpenStream(u"large", nullptr, kRead, 0, &stream) == S_OK, "open stream");
    ULONG got = 0;
    while (stream->Read(buffer.data(), kChunk, &got) == S_OK && got == kChunk) benchmark::DoNotOptimize(buffer.data());
    Release(stream);
    Release(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

void BM_LargeRead_PlainFile(benchmark::State& state) {
  EnsureInputs();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    // Reads until read returns 0 at end of file or -1 on error.
    const int in = ::open(TheFolder().Native("large.bin").c_str(), O_RDONLY);
    while (::read(in, buffer.data(), kChunk) > 0) benchmark::DoNotOptimize(buffer.data());
    ::close(in);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

// A Python one-liner that opens the compound file named by argv[1] and reads every listed stream
// in full. The path is appended after the closing quote.
const char* kOlefileReadAll =
    "/usr/bin/python3 -c 'import olefile,sys\n"
    "ole=olefile.OleFileIO(sys.argv[1])\n"
    "n=sum(len(ole.openstream(e).read()) for e in ole.listdir())' ";

void BM_LargeRead_Olefile(benchmark::State& state) {
  EnsureInputs();
  // Skipping before the loop means no rounds run, and the early return also skips the byte count.
  if (!HaveTool("/usr/bin/python3 -c 'import olefile' 2>/dev/null")) return state.SkipWithError("no olefile");
  for (auto _ : state) RunTool(state, kOlefileReadAll + TheFolder().Native("large.cfb"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

void BM_LargeRead_Gsf(benchmark::State& state) {
  EnsureInputs();
  if (!HaveTool("command -v gsf >/dev/null 2>&1")) return state.SkipWithError("no gsf");
  // Copies the one stream "large" to /dev/null, so the tool's whole run is timed, including
  // process start.
  for (auto _ : state) RunTool(state, "gsf cat " + TheFolder().Native("large.cfb") + " large >/dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}

// 10,000 small streams in 100 storages.

void BM_TreeWrite_Ours(benchmark::State& state) {
  for (auto _ : state) {
    RemoveUntimed(state, "tree-write.cfb");
    WriteTree("tree-write.cfb");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

void BM_TreeWrite_PlainFile(benchmark::State& state) {
  for (auto _ : state) {
    RemoveUntimed(state, "tree-write.bin");
    const int out = ::open(TheFolder().Native("tree-write.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int f = 0; f < kFolders; ++f) {
      for (int s = 0; s < kStreamsPerFolder; ++s) Check(::write(out, Chunk().data(), SmallSize(f, s)) > 0, "write");
    }
    ::close(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

void BM_TreeRead_Ours(benchmark::State& state) {
  EnsureInputs();
  // 4096 bytes exceeds the largest small stream (2049), so a single Read takes each stream whole.
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    IStorage* root = nullptr;
    Check(StgOpenStorage(TheFolder().Windows("tree.cfb").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                         nullptr, 0, &root) == S_OK,
          "open");
    for (int f = 0; f < kFolders; ++f) {
      IStorage* folder = nullptr;
      Check(root->OpenStorage(Name("folder", f).c_str(), nullptr, kRead, nullptr, 0, &folder) == S_OK, "open storage");
      for (int s = 0; s < kStreamsPerFolder; ++s) {
        IStream* stream = nullptr;
        Check(folder->OpenStream(Name("stream", s).c_str(), nullptr, kRead, 0, &stream) == S_OK, "open stream");
        ULONG got = 0;
        // Only the byte count is kept. It is passed to DoNotOptimize so the read cannot be
        // dropped.
        stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
        benchmark::DoNotOptimize(got);
        Release(stream);
      }
      Release(folder);
    }
    Release(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

void BM_TreeRead_PlainFile(benchmark::State& state) {
  EnsureInputs();
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    const int in = ::open(TheFolder().Native("tree.bin").c_str(), O_RDONLY);
    for (int f = 0; f < kFolders; ++f) {
      // Reads exactly each stream's size in writing order, so the plain file is consumed in the
      // same 10,000 pieces as the compound one.
      for (int s = 0; s < kStreamsPerFolder; ++s) Check(::read(in, buffer.data(), SmallSize(f, s)) > 0, "read");
    }
    ::close(in);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

void BM_TreeRead_Olefile(benchmark::State& state) {
  EnsureInputs();
  if (!HaveTool("/usr/bin/python3 -c 'import olefile' 2>/dev/null")) return state.SkipWithError("no olefile");
  for (auto _ : state) RunTool(state, kOlefileReadAll + TheFolder().Native("tree.cfb"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

void BM_TreeRead_Gsf(benchmark::State& state) {
  EnsureInputs();
  if (!HaveTool("command -v gsf >/dev/null 2>&1")) return state.SkipWithError("no gsf");
  // 10,000 names are too long for one shell argument: xargs hands them over
  // in as few gsf runs as the argument limit allows (two here).
  const std::string list = TheFolder().Native("tree-names.txt");
  {
    // The name list is written once per benchmark run, before the timed loop, one
    // "folderF/streamS" path per line.
    const int out = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int f = 0; f < kFolders; ++f) {
      for (int s = 0; s < kStreamsPerFolder; ++s) {
        const std::string name = "folder" + std::to_string(f) + "/stream" + std::to_string(s) + "\n";
        Check(::write(out, name.data(), name.size()) > 0, "write");
      }
    }
    ::close(out);
  }
  const std::string command = "xargs -a " + list + " gsf cat " + TheFolder().Native("tree.cfb") + " >/dev/null";
  for (auto _ : state) RunTool(state, command);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TreeBytes()));
}

}  // namespace

// A round of 256 MiB now and then waits for the kernel to write dirty pages
// back and takes ten times as long as the others: rounds over a few seconds
// are averaged, so that such a stall does not decide the figure.
BENCHMARK(BM_LargeWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_LargeWrite_PlainFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
// Read benchmarks let the library choose the number of rounds, timed by wall clock so that time
// spent waiting on the file system counts.
BENCHMARK(BM_LargeRead_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeRead_PlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// The outside tools run a fixed one or three rounds instead of a count the library picks, because
// each round starts a new process.
BENCHMARK(BM_LargeRead_Olefile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LargeRead_Gsf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreeWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeWrite_PlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeRead_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeRead_PlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeRead_Olefile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreeRead_Gsf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Defines main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
