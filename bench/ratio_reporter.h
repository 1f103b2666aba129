// Benchmarks' console table followed by ratios: each round's real time as a
// multiple of a reference round's (zlib alone, a plain file read) from the
// same run, so the figures read the same on any machine.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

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

  // The real time per iteration of each argument of `round` that ran, in
  // the order they ran; null when none did.
  const std::vector<std::pair<std::string, double>>* Seconds(const char* round) const {
    const auto found = m_seconds.find(round);
    return found != m_seconds.end() ? &found->second : nullptr;
  }

  // One line per argument of `round`, against the reference round's first
  // argument; nothing when either did not run.
  void PrintRatios(const char* round, const char* reference) const {
    const auto base = m_seconds.find(reference);
    const auto rounds = m_seconds.find(round);
    if (base == m_seconds.end() || rounds == m_seconds.end()) return;
    const double seconds0 = base->second.front().second;
    for (const auto& [args, seconds] : rounds->second) {
      std::printf("%s/%s: %.1f ms = %.1f x %s (%.2f ms)\n", round, args.c_str(), seconds * 1e3, seconds / seconds0,
                  reference, seconds0 * 1e3);
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> m_seconds;
};

}  // namespace bench
