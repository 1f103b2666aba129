// The book bench's main: the usual console table, then how many times zlib
// alone's time each container round took, from the times just measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console table, keeping each round's real time per iteration.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      m_seconds[run.run_name.function_name].emplace_back(
          run.run_name.args, run.real_accumulated_time / static_cast<double>(run.iterations));
    }
  }

  // One line per container round whose zlib counterpart also ran.
  void PrintRatios(const char* round, const char* zlibRound) const {
    const auto base = m_seconds.find(zlibRound);
    const auto rounds = m_seconds.find(round);
    if (base == m_seconds.end() || rounds == m_seconds.end()) return;
    const double zlib = base->second.front().second;
    for (const auto& [args, seconds] : rounds->second) {
      std::printf("%s/%s: %.0f ms = %.1f x %s (%.0f ms)\n", round, args.c_str(), seconds * 1e3, seconds / zlib,
                  zlibRound, zlib * 1e3);
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatios("BookWrite", "ZlibDeflate");
  reporter.PrintRatios("BookRead", "ZlibInflate");
  reporter.PrintRatios("BookRead", "ZlibDeflate");
  benchmark::Shutdown();
  return 0;
}
