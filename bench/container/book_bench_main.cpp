// The book bench's main: the usual console table, then how many times zlib
// alone's time each container round took, from the times just measured.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatios("BookWrite", "ZlibDeflate");
  reporter.PrintRatios("BookRead", "ZlibInflate");
  reporter.PrintRatios("BookRead", "ZlibDeflate");
  benchmark::Shutdown();
  return 0;
}
