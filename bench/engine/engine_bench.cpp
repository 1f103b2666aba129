// The export engine over generated projects of 10,000 and 100,000
// paragraphs (100 to a page, one text box per page; each paragraph with a
// paragraph-id marker, a bold last word and, every tenth, a hidden pair):
// the layout analysis alone, the analysis with every story walked into a
// container, and the whole container export (analysis, stories, the saved
// project stored, the target replaced); beside the container book of the
// same text written alone, the engine's own share, and the saved project
// deflated alone, the share of the export that its fixed compression takes.
// The export and the import of its container run on that project and on one
// whose whole text is one story in one box. Run from a Release build:
//   bench_engine [--benchmark_filter=Walk]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Filter/ExportProto.h"
#include "Filter/Filter_DN.h"
#include "Filter/ImportProto.h"
#include "Filter/Importer.h"
#include "Filter/Mapper.h"
#include "Mixer/HostFileSpec.h"
#include "QAPI/QuarkDoc.h"
#include "XTension/Activation.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/HostTables.h"
#include "cli/HeapSetup.h"
#include "core/Host.h"
#include "generated_book.h"
#include "generated_project.h"
#include "model/HostState.h"
#include "ratio_reporter.h"
#include "sandbox.h"
#include "walk_stories.h"

namespace {

using namespace xthost::model;

constexpr int kMinParagraphs = 10000;
constexpr int kMaxParagraphs = 100000;
constexpr int kParagraphsPerPage = bench::kParagraphsPerStory;

const generated_book::BookText& Text() {
  static const generated_book::BookText text(kMaxParagraphs);
  return text;
}

// The plug-in's objects activated in a host with the generated projects,
// in a sandbox of their own.
class Engine {
 public:
  Engine() {
    setenv("XT_REGISTRY", (sandbox_.Root() / "registry").c_str(), 1);
    std::filesystem::create_directories(sandbox_.Root() / "app" / "XTensions");
    host_ = std::make_unique<xthost::Host>(xthost::Host::Options{sandbox_.Root() / "app", {}});
    if (!host_->LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) {
      throw std::runtime_error(host_->LastError());
    }
    // What the host keeps for tests is no part of the engine's time.
    host_->GetJournal().SetRecording(false);
  }
  ~Engine() { host_->Shutdown(); }

  // Makes the project of that size the current one.
  void Show(int paragraphs) {
    auto& shown = projects_[paragraphs];
    if (!shown) shown = &host_->State().documents.Add(bench::GeneratedProject(Text(), paragraphs));
    host_->State().documents.MakeCurrent(shown->docIds.front());
  }
  // Opens a fresh copy of the project of that size in front, saved to a
  // file of its own (the export saves it again and closes it at the end).
  void OpenSaved(int paragraphs, int perStory = kParagraphsPerPage) {
    auto& documents = host_->State().documents;
    auto& opened = documents.Add(bench::GeneratedProject(Text(), paragraphs, perStory), "C:\\export.qxp");
    std::string error;
    if (documents.Save(opened, error) != xtapi::kNoError) throw std::runtime_error(error);
    documents.MakeCurrent(opened.docIds.front());
  }
  // The bytes of the project of that size as the host saves it.
  std::string SavedProject(int paragraphs) {
    auto& documents = host_->State().documents;
    auto& opened = documents.Add(bench::GeneratedProject(Text(), paragraphs), "C:\\stored.qxp");
    std::string error;
    if (documents.Save(opened, error) != xtapi::kNoError) throw std::runtime_error(error);
    documents.Close(opened.ref);
    std::ifstream in(HostPath("C:\\stored.qxp"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::int32_t> Boxes(int paragraphs) const {
    std::vector<std::int32_t> boxes;
    for (int page = 0; page * kParagraphsPerPage < paragraphs; ++page) boxes.push_back(page + 1);
    return boxes;
  }

  // Where a host path "C:\\name" lies.
  std::filesystem::path HostPath(const std::string& path) const {
    return sandbox_.Root() / path.substr(path.rfind('\\') + 1);
  }

 private:
  testing_support::Sandbox sandbox_;
  std::unique_ptr<xthost::Host> host_;
  std::map<int, OpenProject*> projects_;
};

// Made at first use and shut down by main: the plug-in's own statics,
// made while the engine loads it, would be gone before a static engine's
// end.
std::unique_ptr<Engine>& EngineSlot() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

Engine& TheEngine() {
  std::unique_ptr<Engine>& engine = EngineSlot();
  if (!engine) engine = std::make_unique<Engine>();
  return *engine;
}

void SetBytes(benchmark::State& state, int paragraphs) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Text().Bytes(paragraphs)));
}

void Analyse(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  TheEngine().Show(paragraphs);
  for (auto _ : state) {
    Mapper mapper;
    const std::int32_t stories = mapper.Analyse();
    if (stories != paragraphs / kParagraphsPerPage)
      state.SkipWithError(("stories: " + std::to_string(stories)).c_str());
  }
  SetBytes(state, paragraphs);
}

void Walk(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  TheEngine().Show(paragraphs);
  const std::vector<std::int32_t> boxes = TheEngine().Boxes(paragraphs);
  for (auto _ : state) {
    Mapper mapper;
    mapper.Analyse();
    testing_support::WalkStories(boxes, "C:\\walk.kvr", mapper);
  }
  SetBytes(state, paragraphs);
}

// The file specification of a host path (the file need not exist).
bool Spec(const char* path, xtapi::XTFileSpec& spec) {
  const std::int16_t status = pathToFsspec(0, 0, path, &spec, true, true, false, nullptr, false, false, nullptr);
  return status == xtapi::kNoError || status == xtapi::kFileNotFound;
}

// The container stage of the export action on a fresh copy of the generated
// project, as the menu item runs it once the project is saved and the
// target chosen; the paragraph ids it wrote.
std::size_t ExportOnce(benchmark::State& state, int paragraphs, int perStory, const char* target, bool timed) {
  TheEngine().OpenSaved(paragraphs, perStory);
  const Ref<QuarkDoc> project = MakeRef<QuarkDoc>();
  xtapi::XTFileSpec projectSpec{};
  xtapi::XTFileSpec targetSpec{};
  if (project->GetFileSpec(projectSpec) != xtapi::kNoError || !Spec(target, targetSpec)) {
    state.SkipWithError("no file specifications");
    return 0;
  }
  // The export saves the project into the conversion's source.
  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = kConvertToContainer;
  SetConversionFile(conversion.source, "C:\\export.qxp");
  ParagraphIds ids;
  if (timed) state.ResumeTiming();
  ExportToContainer(project, projectSpec, targetSpec, "C:\\export.qxp", ids);
  // A failed export removes its container.
  std::string path;
  return fsspecToPath(path, targetSpec) == xtapi::kNoError && std::filesystem::exists(TheEngine().HostPath(path))
             ? ids.size()
             : 0;
}

void ExportRounds(benchmark::State& state, int perStory) {
  const auto paragraphs = static_cast<int>(state.range(0));
  TheEngine();
  // One export first, untimed: the timed ones then all run in memory an
  // export has used before, at either size, as the import rounds' do after
  // the export that makes their container. Else the larger size's one
  // export would be the only one to take all its memory fresh from the
  // system, while nine of the smaller size's ten reuse what the first took.
  if (ExportOnce(state, paragraphs, perStory, "C:\\export.kvr", false) != static_cast<std::size_t>(paragraphs)) {
    state.SkipWithError("the first export failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t ids = ExportOnce(state, paragraphs, perStory, "C:\\export.kvr", true);
    if (static_cast<int>(ids) != paragraphs) state.SkipWithError(("paragraph ids: " + std::to_string(ids)).c_str());
  }
  SetBytes(state, paragraphs);
}

void Export(benchmark::State& state) { ExportRounds(state, kParagraphsPerPage); }

// The whole text in one story and one box.
void ExportOneStory(benchmark::State& state) { ExportRounds(state, static_cast<int>(state.range(0))); }

// The import action's stage after the choices: the project stored in the
// container written out and opened, every story written back from the
// container (unchanged), the project closed.
void ImportRounds(benchmark::State& state, int paragraphs, int perStory) {
  TheEngine();
  const std::string container = "C:\\import-" + std::to_string(paragraphs) + "-" + std::to_string(perStory) + ".kvr";
  xtapi::XTFileSpec source{};
  xtapi::XTFileSpec output{};
  if (ExportOnce(state, paragraphs, perStory, container.c_str(), false) != static_cast<std::size_t>(paragraphs) ||
      !Spec(container.c_str(), source) || !Spec("C:\\imported.qxp", output)) {
    state.SkipWithError("no container");
    return;
  }
  for (auto _ : state) {
    // The import action's conversion: from the container to the project
    // written out of it.
    ConversionSpec& conversion = CurrentConversion();
    conversion.Reset();
    conversion.kind = kConvertImport;
    SetConversionFile(conversion.source, container);
    SetConversionFile(conversion.target, "C:\\imported.qxp");
    Ref<DN_KVL::Import::IBook> book = OpenImportBook(source);
    if (!book) {
      state.SkipWithError("the container did not open");
      break;
    }
    {
      Reader reader(output);
      book->LoadQXP(0, &reader);
      if (!reader.Close()) {
        state.SkipWithError("the stored project was not written");
        break;
      }
    }
    Ref<QuarkDoc> project = QuarkDoc::Open(output, false);
    Ref<DN_KVL::Import::IDoc> document = project ? book->OpenDoc(0) : nullptr;
    if (!document) {
      state.SkipWithError("not opened");
      break;
    }
    project->SetCloseOnRelease(true);
    std::unique_ptr<Importer> importer = Importer::Create(project, document, false, false, false, false);
    importer->Run();
    if (importer->Failed() || !project->Save()) state.SkipWithError("the import failed");
  }
  SetBytes(state, paragraphs);
}

void Import(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  ImportRounds(state, paragraphs, kParagraphsPerPage);
}

// The whole text in one story: the host's story edits at a moving place.
void ImportOneStory(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  ImportRounds(state, paragraphs, paragraphs);
}

// What storing the saved project in the container costs at the least: its
// bytes deflated as the container keeps them (one zlib stream at the
// default level, window 15, memory level 8), with nothing else around.
void ProjectDeflate(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const std::string project = TheEngine().SavedProject(paragraphs);
  std::vector<unsigned char> out(1 << 16);
  for (auto _ : state) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      state.SkipWithError("deflateInit2");
      break;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(project.data()));
    stream.avail_in = static_cast<uInt>(project.size());
    std::size_t written = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, Z_FINISH);
      written += out.size() - stream.avail_out;
    }
    deflateEnd(&stream);
    benchmark::DoNotOptimize(written);
  }
  SetBytes(state, paragraphs);
}

void BookWrite(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  TheEngine();
  Text();
  for (auto _ : state) generated_book::WriteBook("C:\\book.kvl", Text(), paragraphs, paragraphs / kParagraphsPerPage);
  SetBytes(state, paragraphs);
}

// Each size runs the same number of paragraphs in all (ten rounds of the
// smaller, one of the larger), so that the small size's figure rests on as
// much work as the large one's, not on one short run.
void Register(const char* name, void (*round)(benchmark::State&)) {
  for (const int paragraphs : {kMinParagraphs, kMaxParagraphs}) {
    benchmark::RegisterBenchmark(name, round)
        ->ArgName("paragraphs")
        ->Arg(paragraphs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kMaxParagraphs / paragraphs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  xthost::PrepareHeapForRun();
  Register("BookWrite", BookWrite);
  Register("ProjectDeflate", ProjectDeflate);
  Register("Analyse", Analyse);
  Register("Walk", Walk);
  Register("Export", Export);
  Register("ExportOneStory", ExportOneStory);
  Register("Import", Import);
  Register("ImportOneStory", ImportOneStory);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatiosByArgument("Export", "BookWrite");
  reporter.PrintRatiosByArgument("ProjectDeflate", "BookWrite");
  reporter.PrintRatiosByArgument("ExportOneStory", "BookWrite");
  reporter.PrintRatiosByArgument("Walk", "BookWrite");
  reporter.PrintRatiosByArgument("Analyse", "BookWrite");
  reporter.PrintRatiosByArgument("Import", "BookWrite");
  reporter.PrintRatiosByArgument("ImportOneStory", "BookWrite");
  reporter.PrintRatiosByArgument("Import", "Export");
  reporter.PrintRatiosByArgument("ImportOneStory", "ExportOneStory");
  reporter.PrintTimePerItem("Import", "paragraph");
  reporter.PrintTimePerItem("ImportOneStory", "paragraph");
  reporter.PrintTimePerItem("Export", "paragraph");
  reporter.PrintTimePerItem("ExportOneStory", "paragraph");
  reporter.PrintTimePerItem("Walk", "paragraph");
  reporter.PrintTimePerItem("Analyse", "paragraph");
  EngineSlot().reset();
  benchmark::Shutdown();
  return 0;
}
