// The book bench's main: the usual console table; then how many times zlib
// alone's processor time each container round took, from the times just
// measured, and its time per paragraph at both sizes; then the largest book's size,
// SHA-256 and the peak memory of writing and of reading it, each in a
// process of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "book_bench.h"
#include "cli/HeapSetup.h"
#include "generated_book.h"
#include "ratio_reporter.h"
#include "sha256.h"

extern char** environ;

namespace {

using book_bench::kMaxParagraphs;
using book_bench::kMinParagraphs;

// "paragraphs:N/stories:S" -> N; "paragraphs:N" -> N.
int ParagraphsOf(const std::string& args) { return std::atoi(args.c_str() + std::strlen("paragraphs:")); }
// "paragraphs:N/stories:S" -> "stories:S".
std::string StoriesOf(const std::string& args) {
  const auto slash = args.find('/');
  return slash == std::string::npos ? std::string() : args.substr(slash + 1);
}

// The processor seconds of a round by its arguments: the least of its
// repetitions, the figure that other programs running beside the bench
// disturb least.
std::map<std::string, double> SecondsOf(const bench::RatioReporter& reporter, const char* round) {
  std::map<std::string, double> seconds;
  if (const auto* runs = reporter.CpuSeconds(round)) {
    for (const auto& [args, time] : *runs) {
      const auto [at, added] = seconds.try_emplace(args, time);
      if (!added) at->second = std::min(at->second, time);
    }
  }
  return seconds;
}

// One line per container round whose zlib counterpart of the same size
// also ran.
void PrintRatios(const bench::RatioReporter& reporter, const char* round, const char* zlibRound) {
  const std::map<std::string, double> base = SecondsOf(reporter, zlibRound);
  for (const auto& [args, seconds] : SecondsOf(reporter, round)) {
    const auto zlib = base.find("paragraphs:" + std::to_string(ParagraphsOf(args)));
    if (zlib == base.end()) continue;
    std::printf("%s/%s: %.0f ms = %.2f x %s (%.1f ms)\n", round, args.c_str(), seconds * 1e3, seconds / zlib->second,
                zlibRound, zlib->second * 1e3);
  }
}

// One line per read whose write of the same book also ran: the read
// against the write.
void PrintReadAgainstWrite(const bench::RatioReporter& reporter) {
  const std::map<std::string, double> writes = SecondsOf(reporter, "BookWrite");
  for (const auto& [args, seconds] : SecondsOf(reporter, "BookRead")) {
    const auto write = writes.find(args);
    if (write == writes.end()) continue;
    std::printf("BookRead/%s: %.0f ms = %.2f x BookWrite (%.1f ms)\n", args.c_str(), seconds * 1e3,
                seconds / write->second, write->second * 1e3);
  }
}

// The time per paragraph at both sizes, for every story count.
void PrintLinearity(const bench::RatioReporter& reporter, const char* round) {
  const std::map<std::string, double> rounds = SecondsOf(reporter, round);
  for (const auto& [args, seconds] : rounds) {
    if (ParagraphsOf(args) != kMaxParagraphs) continue;
    const std::string stories = StoriesOf(args);
    const auto small = rounds.find("paragraphs:" + std::to_string(kMinParagraphs) + "/" + stories);
    if (small == rounds.end()) continue;
    const double large = seconds / kMaxParagraphs * 1e6;
    const double few = small->second / kMinParagraphs * 1e6;
    std::printf("%s/%s: %.2f us per paragraph at %d paragraphs, %.2f us at %d: %.2f x\n", round, stories.c_str(), large,
                kMaxParagraphs, few, kMinParagraphs, large / few);
  }
}

// The peak resident memory of this process in bytes: the kernel's high-water
// mark of the process's own memory, which starts afresh at exec (the
// rusage figure a parent gets also counts the memory it had itself when
// the child started).
double OwnPeak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return -1;
}

// What a child process does: nothing, or write or read the book at a
// Windows path; it prints its peak memory.
int RunChild(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string what = argv[2];
  const std::string path = argv[3];
  try {
    if (what == "write" && argc == 6) {
      const int paragraphs = std::atoi(argv[4]);
      const generated_book::BookText text(paragraphs);
      generated_book::WriteBook(path, text, paragraphs, std::atoi(argv[5]));
    } else if (what == "read") {
      generated_book::ReadBook(path);
    } else if (what != "idle") {
      return 2;
    }
    std::printf("%.0f\n", OwnPeak());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
  } catch (...) {
  }
  return 1;
}

// Runs this program with the arguments (none may hold a quote); the peak
// memory it reports, or -1 when it failed.
double PeakOfChild(const std::vector<std::string>& args) {
  std::string command;
  for (const std::string& arg : args) command += "'" + arg + "' ";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, child) != nullptr;
  if (pclose(child) != 0 || !read) return -1;
  return std::atof(line);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The largest book in the rounds' shape, written and read in processes of
// their own so that each one's peak memory is its own.
void PrintLargestBook(const char* self) {
  const std::string native = book_bench::TheFolder().Native("largest.kvl");
  const std::string path = book_bench::TheFolder().Windows("largest.kvl");
  const std::string paragraphs = std::to_string(kMaxParagraphs);
  const std::string stories = std::to_string(book_bench::kStories);
  const double idle = PeakOfChild({self, "--book-child", "idle", path});
  const double write = PeakOfChild({self, "--book-child", "write", path, paragraphs, stories});
  const double read = write < 0 ? -1 : PeakOfChild({self, "--book-child", "read", path});
  if (write < 0 || read < 0) {
    std::printf(
        "The largest book could not be written and read in a process "
        "of its own.\n");
    return;
  }
  const std::string bytes = FileBytes(native);
  std::filesystem::remove(native);
  const double file = static_cast<double>(bytes.size());
  const double text = static_cast<double>(book_bench::Text().Bytes(kMaxParagraphs));
  std::printf("Book of %d paragraphs in %d stories: %.0f bytes, SHA-256 %s\n", kMaxParagraphs, book_bench::kStories,
              file, testing_support::Sha256Hex(bytes).c_str());
  std::printf(
      "Peak memory of a write: %.1f MB = %.2f x (the file %.1f MB + "
      "the text %.1f MB)\n",
      write / 1e6, write / (file + text), file / 1e6, text / 1e6);
  std::printf(
      "Peak memory of a read: %.1f MB = %.2f x the file (a process "
      "that does nothing: %.1f MB)\n",
      read / 1e6, read / file, idle / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--book-child") == 0) return RunChild(argc, argv);
  // --book_largest=false leaves out the largest book's digest and memory.
  bool largest = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--book_largest=false") == 0) {
      largest = false;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  xthost::PrepareHeapForRun();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  PrintRatios(reporter, "BookWrite", "ZlibDeflate");
  PrintRatios(reporter, "BookRead", "ZlibInflate");
  PrintRatios(reporter, "BookRead", "ZlibDeflate");
  PrintReadAgainstWrite(reporter);
  PrintLinearity(reporter, "BookWrite");
  PrintLinearity(reporter, "BookRead");
  if (largest) PrintLargestBook(argv[0]);
  benchmark::Shutdown();
  return 0;
}
