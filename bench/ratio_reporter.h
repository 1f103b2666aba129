// Benchmarks' console table followed by ratios: each round's real time as a
// multiple of a reference round's (zlib alone, a plain file read) from the
// same run, so the figures read the same on any machine.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
      m_cpuSeconds[run.run_name.function_name].emplace_back(
          run.run_name.args, run.cpu_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [name, counter] : run.counters) {
        m_counters[run.run_name.function_name + "/" + run.run_name.args][name] = counter.value;
      }
    }
  }

  // A counter of one run ("round/args" as the table names it); 0 when that
  // run did not set it.
  double Counter(const std::string& run, const std::string& name) const {
    const auto found = m_counters.find(run);
    if (found == m_counters.end()) return 0;
    const auto counter = found->second.find(name);
    return counter == found->second.end() ? 0 : counter->second;
  }

  // The real time per iteration of each argument of `round` that ran, in
  // the order they ran; null when none did.
  const std::vector<std::pair<std::string, double>>* Seconds(const char* round) const {
    const auto found = m_seconds.find(round);
    return found != m_seconds.end() ? &found->second : nullptr;
  }

  // The same in processor time, which other programs running beside the
  // bench disturb less.
  const std::vector<std::pair<std::string, double>>* CpuSeconds(const char* round) const {
    const auto found = m_cpuSeconds.find(round);
    return found != m_cpuSeconds.end() ? &found->second : nullptr;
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

  // One line per argument of `round` against the reference round's run of
  // the same argument; nothing for an argument the reference did not run.
  void PrintRatiosByArgument(const char* round, const char* reference) const {
    const auto base = m_seconds.find(reference);
    const auto rounds = m_seconds.find(round);
    if (base == m_seconds.end() || rounds == m_seconds.end()) return;
    for (const auto& [args, seconds] : rounds->second) {
      for (const auto& [baseArgs, baseSeconds] : base->second) {
        if (baseArgs != args) continue;
        std::printf("%s/%s: %.1f ms = %.2f x %s (%.1f ms)\n", round, args.c_str(), seconds * 1e3, seconds / baseSeconds,
                    reference, baseSeconds * 1e3);
        break;
      }
    }
  }

  // The time per item of each argument "name:N" of `round` (N items), and
  // the largest argument's against the smallest's, so that the figures show
  // whether the cost grows linearly.
  void PrintTimePerItem(const char* round, const char* item) const {
    const auto rounds = m_seconds.find(round);
    if (rounds == m_seconds.end() || rounds->second.empty()) return;
    const auto count = [](const std::string& args) {
      const auto colon = args.find(':');
      return colon == std::string::npos ? 0.0 : std::atof(args.c_str() + colon + 1);
    };
    double first = 0;
    for (const auto& [args, seconds] : rounds->second) {
      const double items = count(args);
      if (items <= 0) continue;
      const double each = seconds / items * 1e6;
      if (first == 0) first = each;
      std::printf("%s/%s: %.2f us per %s = %.2f x the first size's\n", round, args.c_str(), each, item, each / first);
    }
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> m_seconds;
  std::map<std::string, std::vector<std::pair<std::string, double>>> m_cpuSeconds;
  std::map<std::string, std::map<std::string, double>> m_counters;
};

}  // namespace bench
