// A whole book through the export and import interfaces: 10,000 or 100,000
// paragraphs of about 100 UTF-16 units (some 2 or 20 MB of text), each with
// its attributes and one styled text run, written to a container and read
// back unit by unit; beside it zlib alone deflating and inflating the same
// text, the least a container of compressed text could cost. Bytes
// processed are the text's bytes in every case, so the rates compare
// directly.
#include "book_bench.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "generated_book.h"
#include "platform/paths.h"

namespace book_bench {

using generated_book::BookText;

const BookText &Text() {
  static const BookText text(kMaxParagraphs);
  return text;
}

Folder::Folder() {
  std::string folder = std::filesystem::temp_directory_path().string() + "/kvl-book-bench-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_folder = folder;
}

Folder::~Folder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string Folder::Native(const char *name) const { return (m_folder / name).string(); }
std::string Folder::Windows(const char *name) const { return xtplatform::ToWindowsPath(Native(name)); }

const Folder &TheFolder() {
  static const Folder folder;
  return folder;
}

namespace {

std::int64_t TextBytes(const benchmark::State &state, int paragraphs) {
  return static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Text().Bytes(paragraphs));
}

std::vector<Bytef> Deflated(int paragraphs) {
  const std::u16string_view units = Text().Units(paragraphs);
  const auto bytes = static_cast<uLong>(units.size() * sizeof(char16_t));
  std::vector<Bytef> out(compressBound(bytes));
  uLongf size = out.size();
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef *>(units.data()), bytes, Z_DEFAULT_COMPRESSION) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// Writes start from no file, as in the compound-file bench: replacing the
// last round's file would time freeing its pages as well.
void RemoveUntimed(benchmark::State &state, const std::string &file) {
  state.PauseTiming();
  ::unlink(file.c_str());
  state.ResumeTiming();
}

void BookWrite(benchmark::State &state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const auto stories = static_cast<int>(state.range(1));
  const std::string native = TheFolder().Native("write.kvl");
  const std::string path = TheFolder().Windows("write.kvl");
  for (auto _ : state) {
    RemoveUntimed(state, native);
    generated_book::WriteBook(path, Text(), paragraphs, stories);
  }
  state.SetBytesProcessed(TextBytes(state, paragraphs));
  const auto size = static_cast<double>(std::filesystem::file_size(native));
  state.counters["file_bytes"] = size;
  state.counters["file_vs_zlib"] = size / static_cast<double>(Deflated(paragraphs).size());
  ::unlink(native.c_str());
}

void BookRead(benchmark::State &state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const auto stories = static_cast<int>(state.range(1));
  const std::string native = TheFolder().Native("read.kvl");
  const std::string path = TheFolder().Windows("read.kvl");
  generated_book::WriteBook(path, Text(), paragraphs, stories);
  const generated_book::Totals expected = generated_book::Expected(Text(), paragraphs, stories);
  for (auto _ : state) {
    if (!(generated_book::ReadBook(path) == expected)) {
      state.SkipWithError("the book read back differs from the one written");
      break;
    }
  }
  state.SetBytesProcessed(TextBytes(state, paragraphs));
  ::unlink(native.c_str());
}

void ZlibDeflate(benchmark::State &state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const std::u16string_view units = Text().Units(paragraphs);
  const auto bytes = static_cast<uLong>(units.size() * sizeof(char16_t));
  std::vector<Bytef> out(compressBound(bytes));
  uLongf size = 0;
  for (auto _ : state) {
    size = out.size();
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef *>(units.data()), bytes, Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
      state.SkipWithError("compress2 failed");
      break;
    }
  }
  state.SetBytesProcessed(TextBytes(state, paragraphs));
  state.counters["out_bytes"] = static_cast<double>(size);
}

void ZlibInflate(benchmark::State &state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const std::vector<Bytef> deflated = Deflated(paragraphs);
  std::vector<Bytef> out(Text().Bytes(paragraphs));
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(out.data(), &size, deflated.data(), static_cast<uLong>(deflated.size())) != Z_OK ||
        size != out.size()) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(TextBytes(state, paragraphs));
}

}  // namespace

// Each size alone, then the book in 100 stories and in one. Every round is
// repeated and its least processor time compared: a round now and then
// shares the machine with others, and a write waits for the kernel to
// write dirty pages back.
BENCHMARK(ZlibDeflate)
    ->ArgName("paragraphs")
    ->Arg(kMinParagraphs)
    ->Arg(kMaxParagraphs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(ZlibInflate)
    ->ArgName("paragraphs")
    ->Arg(kMinParagraphs)
    ->Arg(kMaxParagraphs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK(BookWrite)
    ->ArgNames({"paragraphs", "stories"})
    ->ArgsProduct({{kMinParagraphs, kMaxParagraphs}, {100, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(5);
BENCHMARK(BookRead)
    ->ArgNames({"paragraphs", "stories"})
    ->ArgsProduct({{kMinParagraphs, kMaxParagraphs}, {100, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(8);

}  // namespace book_bench
