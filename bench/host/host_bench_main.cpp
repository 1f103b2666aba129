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
  reporter.PrintRatios("OutputStylesRead", "StyleFileRead");
  benchmark::Shutdown();
  return 0;
}
