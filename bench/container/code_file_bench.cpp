// Throughput of the code file on the shape the record tree gives it: many
// small streams (fields of a few dozen bytes) created and finished one after
// another, a few long text streams written alongside, through folders; and
// reading all of it back.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "kvl/code_file.h"
#include "kvl/code_folder.h"
#include "kvl/ole.h"
#include "platform/paths.h"

namespace {

// The bench file, in a folder of its own that goes when the run ends.
class TempFile {
 public:
  TempFile() {
    std::string folder = std::filesystem::temp_directory_path().string() + "/kvl-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    path_ = xtplatform::ToWindowsPath(folder + "/bench.kvl");
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

const std::string& Path() {
  static const TempFile file;
  return file.Path();
}

std::string Text(std::size_t size) {
  static const std::string kWords[] = {"story ", "paragraph ", "run ", "style ", "box ", "\r"};
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) out += kWords[(i * 7 + i / 3) % 6];
  out.resize(size);
  return out;
}

// Stories of paragraphs, each paragraph a folder with two small fields;
// every story also has one long text stream, written as its paragraphs are.
std::uint64_t WriteTree(int stories, int paragraphs, bool compress) {
  const std::string field = Text(40);
  const std::string line = Text(300);
  std::uint64_t bytes = 0;
  const kvl::OLEStorage root(Path().c_str(), kvl::CD_OpenCreate);
  const auto file = kvl::CreateCodeFile(kvl::OLEStorage(root, u"MorvaneTextAndCode", kvl::CD_OpenCreate), compress);
  {
    const auto top = kvl::CreateCodeFolder(*file);
    for (int s = 0; s < stories; ++s) {
      const auto story = top->CreateFolder("Story[]/", s);
      const auto text = story->CreateStream("Text", 0, kvl::CF_Automatic);
      for (int p = 0; p < paragraphs; ++p) {
        const auto paragraph = story->CreateFolder("Paragraph[]/", p);
        for (const char* name : {"StyleRef", "Attrs{}"}) {
          const auto stream = paragraph->CreateStream(name, 0, kvl::CF_Automatic);
          stream->PutData(field.data(), static_cast<std::uint32_t>(field.size()));
          stream->Finish();
          bytes += field.size();
        }
        text->PutData(line.data(), static_cast<std::uint32_t>(line.size()));
        bytes += line.size();
        paragraph->Finish();
      }
      text->Finish();
      story->Finish();
    }
    top->Finish();
  }
  file->Finish();
  return bytes;
}

void WriteCodeFile(benchmark::State& state) {
  std::uint64_t bytes = 0;
  for (auto _ : state) bytes += WriteTree(static_cast<int>(state.range(0)), 50, state.range(1) != 0);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(WriteCodeFile)->Args({20, 0})->Args({20, 1})->Args({200, 1})->Unit(benchmark::kMillisecond);

void ReadCodeFile(benchmark::State& state) {
  WriteTree(static_cast<int>(state.range(0)), 50, true);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const kvl::OLEStorage root(Path().c_str(), kvl::CD_OpenRead);
    const auto file = kvl::OpenCodeFile(kvl::OLEStorage(root, u"MorvaneTextAndCode", kvl::CD_OpenRead));
    const auto top = kvl::OpenCodeFolder(*file);
    char buffer[4096];
    for (int s = 0; s < state.range(0); ++s) {
      const auto story = top->OpenFolder("Story[]/", s);
      const auto text = story->OpenStream("Text", 0);
      for (std::uint32_t got; (got = text->GetData(buffer, sizeof buffer)) > 0;) {
        bytes += got;
        if (got < sizeof buffer) break;
      }
      for (int p = 0; p < 50; ++p) {
        const auto paragraph = story->OpenFolder("Paragraph[]/", p);
        for (const char* name : {"StyleRef", "Attrs{}"}) bytes += paragraph->OpenStream(name, 0)->GetData(buffer, 64);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadCodeFile)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
