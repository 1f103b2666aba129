// Speed of the host replacement's document model on long stories. Run from a
// Release build:
//   bench_host [--benchmark_filter=TagText]
// (reader_bench.cpp adds the readers of project and output-style files)
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "model/ProjectFile.h"
#include "model/TagText.h"

namespace {

using namespace xthost::model;

// A project whose one story has `paragraphs` paragraphs of about 200
// characters, with a bold word, a tab and a hidden pair in each.
Project LongStory(int paragraphs) {
  Project project;
  project.fonts[1] = {1, u"Arial", 0, 1252};
  project.colours[1] = {1, "Black", ColourModel::Rgb, {0, 0, 0}};
  CharFormat plain{1};
  plain.colour = 1;
  CharFormat bold = plain;
  bold.style = kBold;
  project.charFormats.Add(plain);
  project.charFormats.Add(bold);
  project.paraFormats.Add(ParaFormat{});
  std::u16string text;
  std::vector<StyleRun> styles;
  std::vector<SpecialRun> specials;
  // These words are 76 units long, so each paragraph is 76 + tab + 76 = 153 plain units, then
  // "bold " (5), the hidden span (8) and " end\r" (5), 171 units in all.
  const std::u16string words = u"translation memory layout story paragraph export import container box chain ";
  for (int p = 0; p < paragraphs; ++p) {
    const auto start = static_cast<std::int32_t>(text.size());
    text += words + u"\t" + words;
    styles.push_back({0, static_cast<std::int32_t>(text.size()) - start});
    text += u"bold ";
    styles.push_back({1, 5});
    // The hidden pair marks the first and the last U+0004 of the span, which is why the end offset
    // is size minus one.
    specials.push_back({static_cast<std::int32_t>(text.size()), {1, kRunHiddenStart}});
    text += u"\u0004hidden\u0004";
    specials.push_back({static_cast<std::int32_t>(text.size()) - 1, {1, kRunHiddenEnd}});
    text += u" end\r";
    // These 13 plain units are the 8 of the hidden span plus the 5 of " end\r", so the runs 153 +
    // 5 + 13 add up to the paragraph's 171 units.
    styles.push_back({0, 13});
  }
  std::string error;
  // One zero per paragraph plus one more, matching GeneratedProject's sizing.
  auto story = Story::Make(text, styles, specials, std::vector<std::uint16_t>(paragraphs + 1, 0), error);
  if (!story) throw std::runtime_error(error);
  project.stories.emplace(1, std::move(*story));
  Item box;
  box.id = 1;
  box.story = 1;
  box.bounds = {0, 0, FixedFromInt(100), FixedFromInt(100)};
  project.items.emplace(1, box);
  Layout layout;
  layout.name = "Print";
  layout.spreads.push_back({"", {{0}}, {1}});
  project.layouts.push_back(layout);
  return project;
}

// The table is rebuilt on every iteration from the same const story. Throughput is counted in
// story units per iteration.
void TextRunTable(benchmark::State& state) {
  const Project project = LongStory(static_cast<int>(state.range(0)));
  const Story& story = project.stories.at(1);
  for (auto _ : state) benchmark::DoNotOptimize(story.TextRunTable());
  state.SetItemsProcessed(state.iterations() * story.Length());
}
BENCHMARK(TextRunTable)->Arg(1000)->Arg(10000);

// The output size is the same every round, so keeping the last round's size and multiplying by the
// iteration count gives the total bytes.
void TagText(benchmark::State& state) {
  const Project project = LongStory(static_cast<int>(state.range(0)));
  const Story& story = project.stories.at(1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = StoryTagText(project, story, kTagsWindows1252);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(TagText)->Arg(1000)->Arg(10000);

// Each round writes the whole project to text and parses it back. The parsed project is thrown
// away and only checked for success.
void ProjectFileRoundTrip(benchmark::State& state) {
  const Project project = LongStory(static_cast<int>(state.range(0)));
  std::string error;
  for (auto _ : state) {
    const std::optional<std::string> text = WriteProject(project, error);
    // A failure in either step marks the benchmark as errored with whatever message that step left
    // in `error`; the loop keeps running.
    if (!text || !ReadProjectText(*text, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(ProjectFileRoundTrip)->Arg(1000);

void InsertAndDelete(benchmark::State& state) {
  Project project = LongStory(static_cast<int>(state.range(0)));
  // The offset is fixed from the original length: with 1000 paragraphs it is 171000 / 2 = 85500.
  const std::int32_t middle = project.stories.at(1).Length() / 2;
  for (auto _ : state) {
    // Inserting the 9 units of "inserted " and then deleting the same 9 returns the story to its
    // original length each round, so `middle` stays in range.
    project.InsertText(1, middle, u"inserted ");
    project.DeleteText(1, middle, middle + 9);
  }
}
BENCHMARK(InsertAndDelete)->Arg(1000)->Arg(10000);

}  // namespace
