// The export engine over generated projects of 10,000 and 100,000
// paragraphs (100 to a page, one text box per page; each paragraph with a
// paragraph-id marker, a bold last word and, every tenth, a hidden pair):
// the layout analysis alone, the analysis with every story walked into a
// container, and the whole container export (analysis, stories, the saved
// project stored, the target replaced); beside the container book of the
// same text written alone, the engine's own share. Run from a Release build:
//   bench_engine [--benchmark_filter=Walk]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Filter/ExportProto.h"
#include "Filter/Mapper.h"
#include "Mixer/HostFileSpec.h"
#include "QAPI/QuarkDoc.h"
#include "XTension/Activation.h"
#include "XTension/HostTables.h"
#include "core/Host.h"
#include "generated_book.h"
#include "model/HostState.h"
#include "ratio_reporter.h"
#include "sandbox.h"
#include "walk_stories.h"

namespace {

using namespace xthost::model;

constexpr int kMinParagraphs = 10000;
constexpr int kMaxParagraphs = 100000;
constexpr int kParagraphsPerPage = 100;

const generated_book::BookText& Text() {
  static const generated_book::BookText text(kMaxParagraphs);
  return text;
}

// The project: page p holds box p + 1 showing story p + 1.
Project Generated(int paragraphs) {
  Project project;
  project.fonts[1] = {1, u"Arial", 0, 1252};
  project.colours[1] = {1, "Black", ColourModel::Rgb, {0, 0, 0}};
  CharFormat plain{1};
  plain.size = FixedFromInt(6);
  plain.colour = 1;
  CharFormat bold = plain;
  bold.style = kBold;
  project.charFormats.Add(plain);
  project.charFormats.Add(bold);
  ParaFormat normal;
  normal.styleSheet = 1;
  project.paraFormats.Add(normal);
  project.styleSheets.push_back({1, u"Normal", StyleSheetKind::Paragraph, 0, 0});
  Layout layout;
  layout.name = "Print";
  // Every layout has a master page; each page here is based on it.
  layout.masterSpreads.push_back({"A-Master A", {{0}}, {}});
  const int pages = (paragraphs + kParagraphsPerPage - 1) / kParagraphsPerPage;
  for (int page = 0; page < pages; ++page) {
    std::u16string text;
    std::vector<StyleRun> styles;
    std::vector<SpecialRun> specials;
    const int first = page * kParagraphsPerPage;
    const int last = std::min(paragraphs, first + kParagraphsPerPage);
    for (int p = first; p < last; ++p) {
      const auto start = static_cast<std::int32_t>(text.size());
      char id[16];
      std::snprintf(id, sizeof id, "%8d", p + 1);
      text += u'\uFEFF';
      text.append(id, id + 8);
      specials.push_back({start, {9, kRunObject, 136}});
      if (p % 10 == 0) {
        specials.push_back({static_cast<std::int32_t>(text.size()), {1, kRunHiddenStart}});
        text += u"\u0004note\u0004";
        specials.push_back({static_cast<std::int32_t>(text.size()) - 1, {1, kRunHiddenEnd}});
      }
      text += Text().Paragraph(p);
      styles.push_back({0, static_cast<std::int32_t>(text.size()) - start});
      text += u" bold";
      styles.push_back({1, 5});
      text += u'\r';
      styles.push_back({0, 1});
    }
    std::string error;
    auto story = Story::Make(text, styles, specials, std::vector<std::uint16_t>(last - first + 1, 0), error);
    if (!story) throw std::runtime_error(error);
    project.stories.emplace(page + 1, std::move(*story));
    Item box;
    box.id = page + 1;
    box.story = page + 1;
    box.bounds = {FixedFromInt(36), FixedFromInt(36), FixedFromInt(766), FixedFromInt(576)};
    project.items.emplace(box.id, box);
    layout.spreads.push_back({"", {{1}}, {box.id}});
  }
  project.layouts.push_back(layout);
  return project;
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
    if (!shown) shown = &host_->State().documents.Add(Generated(paragraphs));
    host_->State().documents.MakeCurrent(shown->docIds.front());
  }
  // Opens a fresh copy of the project of that size in front, saved to a
  // file of its own (the export saves it again and closes it at the end).
  void OpenSaved(int paragraphs) {
    auto& documents = host_->State().documents;
    auto& opened = documents.Add(Generated(paragraphs), "C:\\export.qxp");
    std::string error;
    if (documents.Save(opened, error) != xtapi::kNoError) throw std::runtime_error(error);
    documents.MakeCurrent(opened.docIds.front());
  }
  std::vector<std::int32_t> Boxes(int paragraphs) const {
    std::vector<std::int32_t> boxes;
    for (int page = 0; page * kParagraphsPerPage < paragraphs; ++page) boxes.push_back(page + 1);
    return boxes;
  }

 private:
  testing_support::Sandbox sandbox_;
  std::unique_ptr<xthost::Host> host_;
  std::map<int, OpenProject*> projects_;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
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

// The target's file specification (the file need not exist).
bool TargetSpec(xtapi::XTFileSpec& target) {
  const std::int16_t status =
      pathToFsspec(0, 0, "C:\\export.kvr", &target, true, true, false, nullptr, false, false, nullptr);
  return status == xtapi::kNoError || status == xtapi::kFileNotFound;
}

// The container stage of the export action on the current project, as the
// menu item runs it once the project is saved and the target chosen.
void Export(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  TheEngine();
  for (auto _ : state) {
    state.PauseTiming();
    TheEngine().OpenSaved(paragraphs);
    const Ref<QuarkDoc> project = MakeRef<QuarkDoc>();
    xtapi::XTFileSpec projectSpec{};
    xtapi::XTFileSpec target{};
    if (project->GetFileSpec(projectSpec) != xtapi::kNoError || !TargetSpec(target)) {
      state.SkipWithError("no file specifications");
      break;
    }
    std::set<std::int32_t> ids;
    state.ResumeTiming();
    ExportToContainer(project, projectSpec, target, "C:\\export.qxp", ids);
    if (static_cast<int>(ids.size()) != paragraphs) {
      state.SkipWithError(("paragraph ids: " + std::to_string(ids.size())).c_str());
    }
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

void Sizes(benchmark::internal::Benchmark* round) {
  round->ArgName("paragraphs")->Arg(kMinParagraphs)->Arg(kMaxParagraphs)->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BookWrite)->Apply(Sizes);
BENCHMARK(Analyse)->Apply(Sizes);
BENCHMARK(Walk)->Apply(Sizes);
BENCHMARK(Export)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatiosByArgument("Export", "BookWrite");
  reporter.PrintRatiosByArgument("Walk", "BookWrite");
  reporter.PrintRatiosByArgument("Analyse", "BookWrite");
  reporter.PrintTimePerItem("Export", "paragraph");
  reporter.PrintTimePerItem("Walk", "paragraph");
  reporter.PrintTimePerItem("Analyse", "paragraph");
  benchmark::Shutdown();
  return 0;
}
