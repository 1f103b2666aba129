// A whole book through the export and import interfaces: 100,000 paragraphs
// of about 100 UTF-16 units (some 20 MB of text), each with its attributes
// and one styled text run, written to a container and read back unit by
// unit; beside it zlib alone deflating and inflating the same text, the
// least a container of compressed text could cost. Bytes processed are the
// text's bytes in every case, so the rates compare directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "book_text.h"
#include "kvl/dn_kvl.h"
#include "platform/paths.h"

namespace book_bench {

namespace {

constexpr int kParagraphs = 100000;
constexpr const char16_t* kFonts[] = {u"Serif", u"Sans", u"Serif Italic", u"Mono"};
constexpr int kStyles = static_cast<int>(std::size(kFonts));
constexpr const char16_t* kAligns[] = {u"left", u"justify", u"centre", u"right"};

const BookText& Text() {
  static const BookText text(kParagraphs);
  return text;
}

// The bench files, in a folder of their own that goes when the run ends.
class Folder {
 public:
  Folder() {
    std::string folder = std::filesystem::temp_directory_path().string() + "/kvl-book-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_folder = folder;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  std::string Native(const char* name) const { return (m_folder / name).string(); }
  std::string Windows(const char* name) const { return xtplatform::ToWindowsPath(Native(name)); }

 private:
  std::filesystem::path m_folder;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

std::u16string Number(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The book: attributes on the book and its document, four styles, `stories`
// stories sharing the paragraphs evenly. A story and each paragraph take
// attributes of their own and one inherited value, which is not stored
// again; every eighth run is bold.
void WriteBook(const std::string& path, int stories) {
  using namespace DN_KVL::Export;
  const BookText& text = Text();
  const Ref<IBook> book = CreateBook(path.c_str());
  book->AddAttr(u"source_data_type", u"QXP");
  book->AddAttr(u"maxuniqID", Number(kParagraphs).c_str());
  {
    const Ref<IDoc> doc = book->CreateDoc(0);
    doc->AddAttr(u"language", u"en");
    doc->AddAttr(u"source_platform", u"Linux");
    for (int s = 0; s < kStyles; ++s) doc->CreateStyle(0, s, s == 0 ? -1 : 0)->AddAttr(u"font_name", kFonts[s]);
    const int perStory = kParagraphs / stories;
    for (int s = 0; s < stories; ++s) {
      const Ref<IStory> story = doc->CreateStory(0);
      story->AddAttr(u"story_id", Number(s + 1).c_str());
      story->AddAttr(u"column_count", s % 3 == 0 ? u"2" : u"1");
      story->Begin();
      story->SetAttr(u"source_platform", u"Linux");
      story->End();
      for (int p = s * perStory; p < (s + 1) * perStory; ++p) {
        const Ref<IPara> para = story->CreatePara(0, p % kStyles);
        para->AddAttr(u"align", kAligns[p % 4]);
        para->Begin();
        SetNumericAttr(*para, u"space_before", p % 12, false);
        para->SetAttr(u"language", u"en");
        para->End();
        const std::u16string_view units = text.Paragraph(p);
        const Ref<IAttrs> run =
            para->PutUnicodes(units.data(), static_cast<std::uint32_t>(units.size() * sizeof(char16_t)), p % 3);
        if (p % 8 == 0) run->AddAttr(u"bold", u"on");
      }
    }
  }
  book->Close();
}

// What a read met: the units with their sum, and the attributes found.
struct Totals {
  std::uint64_t units = 0;
  std::uint64_t unitSum = 0;
  std::int64_t storyIds = 0;
  std::int64_t paraAttrs = 0;
  std::int64_t boldRuns = 0;
  std::int64_t styleRefs = 0;
  bool operator==(const Totals&) const = default;
};

Totals Expected(int stories) {
  Totals totals;
  for (const char16_t unit : Text().Units()) {
    ++totals.units;
    totals.unitSum += unit;
  }
  totals.storyIds = stories;
  totals.paraAttrs = 3LL * kParagraphs;
  totals.boldRuns = (kParagraphs + 7) / 8;
  for (int p = 0; p < kParagraphs; ++p) totals.styleRefs += p % 3;
  return totals;
}

Totals ReadBook(const std::string& path) {
  using namespace DN_KVL::Import;
  Totals totals;
  const Ref<IBook> book = OpenBookFile(path.c_str());
  if (!book) throw std::runtime_error("no book in the file");
  const Ref<IDoc> doc = book->OpenDoc(0);
  for (std::int32_t s = 0;; ++s) {
    const Ref<IStory> story = doc->OpenStory(s);
    if (!story) break;
    if (story->GetAttr(u"story_id") != nullptr) ++totals.storyIds;
    for (std::int32_t p = 0;; ++p) {
      const Ref<IPara> para = story->OpenPara(p);
      if (!para) break;
      std::int32_t space = 0;
      totals.paraAttrs += (para->GetAttr(u"align") != nullptr) + (para->GetAttr(u"language") != nullptr) +
                          para->GetNumericAttr(u"space_before", space);
      for (std::int32_t r = 0;; ++r) {
        const Ref<IRun> run = para->OpenRun(r);
        if (!run) break;
        const char16_t* bold = run->GetAttr(u"bold");
        if (bold != nullptr && std::u16string_view(bold) == u"on") ++totals.boldRuns;
        totals.styleRefs += run->StyleRef();
        alignas(8) unsigned char item[16];
        while (run->Get(item) == sizeof(std::uint16_t)) {
          std::uint16_t unit;
          std::memcpy(&unit, item, sizeof unit);
          ++totals.units;
          totals.unitSum += unit;
        }
      }
    }
  }
  return totals;
}

std::int64_t TextBytes(const benchmark::State& state) {
  return static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Text().Bytes());
}

std::vector<Bytef> Deflated() {
  const BookText& text = Text();
  std::vector<Bytef> out(compressBound(static_cast<uLong>(text.Bytes())));
  uLongf size = out.size();
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.Units().data()),
                static_cast<uLong>(text.Bytes()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

const std::vector<Bytef>& TheDeflated() {
  static const std::vector<Bytef> deflated = Deflated();
  return deflated;
}

// Writes start from no file, as in the compound-file bench: replacing the
// last round's file would time freeing its pages as well.
void RemoveUntimed(benchmark::State& state, const std::string& file) {
  state.PauseTiming();
  ::unlink(file.c_str());
  state.ResumeTiming();
}

void BookWrite(benchmark::State& state) {
  const auto stories = static_cast<int>(state.range(0));
  const std::string native = TheFolder().Native("write.kvl");
  const std::string path = TheFolder().Windows("write.kvl");
  for (auto _ : state) {
    RemoveUntimed(state, native);
    WriteBook(path, stories);
  }
  state.SetBytesProcessed(TextBytes(state));
  const auto size = static_cast<double>(std::filesystem::file_size(native));
  state.counters["file_bytes"] = size;
  state.counters["file_vs_zlib"] = size / static_cast<double>(TheDeflated().size());
  ::unlink(native.c_str());
}

void BookRead(benchmark::State& state) {
  const auto stories = static_cast<int>(state.range(0));
  const std::string native = TheFolder().Native("read.kvl");
  const std::string path = TheFolder().Windows("read.kvl");
  WriteBook(path, stories);
  const Totals expected = Expected(stories);
  for (auto _ : state) {
    if (!(ReadBook(path) == expected)) {
      state.SkipWithError("the book read back differs from the one written");
      break;
    }
  }
  state.SetBytesProcessed(TextBytes(state));
  ::unlink(native.c_str());
}

void ZlibDeflate(benchmark::State& state) {
  const BookText& text = Text();
  std::vector<Bytef> out(compressBound(static_cast<uLong>(text.Bytes())));
  uLongf size = 0;
  for (auto _ : state) {
    size = out.size();
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.Units().data()),
                  static_cast<uLong>(text.Bytes()), Z_DEFAULT_COMPRESSION) != Z_OK) {
      state.SkipWithError("compress2 failed");
      break;
    }
  }
  state.SetBytesProcessed(TextBytes(state));
  state.counters["out_bytes"] = static_cast<double>(size);
}

void ZlibInflate(benchmark::State& state) {
  const std::vector<Bytef>& deflated = TheDeflated();
  std::vector<Bytef> out(Text().Bytes());
  for (auto _ : state) {
    uLongf size = out.size();
    if (uncompress(out.data(), &size, deflated.data(), static_cast<uLong>(deflated.size())) != Z_OK ||
        size != out.size()) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(TextBytes(state));
}

}  // namespace

// One story of all the paragraphs, and the same paragraphs in 100 stories.
// A write round now and then waits for the kernel to write dirty pages back:
// rounds over a few seconds are averaged.
BENCHMARK(ZlibDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BookWrite)->ArgName("stories")->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BookRead)->ArgName("stories")->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace book_bench
