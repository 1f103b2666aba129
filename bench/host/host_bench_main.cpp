// The host bench's main: the console table, then each reader's time as a
// multiple of a plain read of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatios("ProjectOpen", "ProjectFileRead");
  // Each size of the generated project against the plain read of its file.
  const auto* const opens = reporter.Seconds("StoriesProjectOpen");
  const auto* const reads = reporter.Seconds("StoriesFileRead");
  for (std::size_t i = 0; opens && reads && i < opens->size() && i < reads->size(); ++i) {
    std::printf("StoriesProjectOpen/%s: %.1f ms = %.1f x StoriesFileRead/%s (%.2f ms)\n", (*opens)[i].first.c_str(),
                (*opens)[i].second * 1e3, (*opens)[i].second / (*reads)[i].second, (*reads)[i].first.c_str(),
                (*reads)[i].second * 1e3);
  }
  reporter.PrintRatios("OutputStylesRead", "StyleFileRead");
  benchmark::Shutdown();
  return 0;
}
