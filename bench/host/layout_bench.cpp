// The line layout alone, over the engine benchmark's generated project of
// 10,000 paragraphs: every text chain laid out (what the export's line
// records and the import's question whether a story fits its boxes ask
// for), with 100 paragraphs to a box or the whole text in one overflowing
// box, and every laid-out line's characters placed as the PDF output draws
// them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "generated_book.h"
#include "generated_project.h"
#include "model/LineLayout.h"

namespace {

using namespace xthost::model;

constexpr int kParagraphs = 10000;

const Project& Generated(int perStory) {
  static const generated_book::BookText text(kParagraphs);
  static const Project boxes = bench::GeneratedProject(text, kParagraphs);
  static const Project one = bench::GeneratedProject(text, kParagraphs, kParagraphs);
  return perStory == kParagraphs ? one : boxes;
}

std::int64_t Characters(const Project& project) {
  std::int64_t characters = 0;
  for (const auto& [id, story] : project.stories) characters += story.Length();
  return characters;
}

void LayOutChains(benchmark::State& state) {
  const Project& project = Generated(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PlaceIndex places;
    for (const auto& [id, item] : project.items) benchmark::DoNotOptimize(LayOutChain(project, {id}, &places));
  }
  state.SetItemsProcessed(state.iterations() * Characters(project));
}
BENCHMARK(LayOutChains)->ArgName("perStory")->Arg(bench::kParagraphsPerStory)->Arg(kParagraphs)->Unit(benchmark::kMillisecond);

void PlaceLines(benchmark::State& state) {
  const Project& project = Generated(bench::kParagraphsPerStory);
  PlaceIndex places;
  std::vector<std::vector<BoxLines>> chains;
  for (const auto& [id, item] : project.items) chains.push_back(LayOutChain(project, {id}, &places));
  for (auto _ : state) {
    for (const std::vector<BoxLines>& chain : chains) {
      const Item& box = *project.FindItem(chain.front().box);
      LinePlacer placer(project, *project.FindStory(box.story), &places);
      placer.SetBox(box, 0, 0);
      for (const LaidLine& line : chain.front().lines) benchmark::DoNotOptimize(placer.Place(line));
    }
  }
  state.SetItemsProcessed(state.iterations() * Characters(project));
}
BENCHMARK(PlaceLines)->Unit(benchmark::kMillisecond);

}  // namespace
