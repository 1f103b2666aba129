// The unattended batch export of a folder of 200 projects (copies of the
// export test project, 20 to a sub-folder): the order run on idle, folder
// scan, target naming, report log and batch counters included; beside it
// the same 200 per-file conversions run one after another (open, export,
// close: the engine's share of the run) and a plain copy of the same
// bytes. Prints projects per second, the share of the run spent outside the
// per-file conversions, and each time as a multiple of the copy. Run from a
// Release build: bench_batch [rounds]
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DN/FolderUtils.h"
#include "XTension/Activation.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/HostTables.h"
#include "core/Host.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProjects = 200;
constexpr int kPerFolder = 20;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%02d\\p%03d", i / kPerFolder, i);
  return name;
}

class Bench {
 public:
  Bench() {
    setenv("XT_REGISTRY", (sandbox_.Root() / "registry").c_str(), 1);
    fs::create_directories(sandbox_.Root() / "app" / "XTensions");
    for (int i = 0; i < kProjects; ++i) {
      const fs::path to = sandbox_.Native("C:\\src\\" + Name(i) + ".qxp");
      fs::create_directories(to.parent_path());
      fs::copy_file(DURNO_FIXTURES_DIR "/export.qxp", to);
    }
    std::ofstream(sandbox_.Root() / "app" / "XTensions" / "durno.ini") << "[Path]\nBatchFilePath=C:\\order.ini\n";
  }

  // The order run on idle by a freshly loaded plug-in; seconds.
  double BatchRun() {
    fs::remove_all(sandbox_.Native("C:\\out"));
    sandbox_.WriteFile("C:\\order.ini",
                       "[General]\nMode=Export\nRecursive=True\nWaitOnIdle=False\n[Path]\nSource=C:\\src\n"
                       "Target=C:\\out\n[Status]\nActive=True\n");
    Load();
    const auto start = Clock::now();
    host_->RunIdle(1);
    const double seconds = Seconds(start);
    Check("C:\\out\\");
    host_->Shutdown();
    host_.reset();
    return seconds;
  }

  // The same conversions one by one, as the folder conversion hands them
  // over; seconds.
  double PerFile() {
    fs::remove_all(sandbox_.Native("C:\\one"));
    for (int i = 0; i < kProjects; i += kPerFolder) {
      fs::create_directories(sandbox_.Native("C:\\one\\" + Name(i)).parent_path());
    }
    // An order that stands but is not active, and no idle call: the run is
    // unattended exactly as the batch run's conversions are.
    sandbox_.WriteFile("C:\\order.ini",
                       "[General]\nMode=Export\nRecursive=True\nWaitOnIdle=False\n[Path]\nSource=C:\\src\n"
                       "Target=C:\\out\n[Status]\nActive=False\n");
    Load();
    OverwriteContainers() = true;
    const auto start = Clock::now();
    for (int i = 0; i < kProjects; ++i) {
      ConversionSpec& conversion = CurrentConversion();
      conversion.Reset();
      conversion.kind = kConvertToContainer;
      AssignFileTypes(conversion);
      SetConversionFile(conversion.source, "C:\\src\\" + Name(i) + ".qxp");
      SetConversionFile(conversion.target, "C:\\one\\" + Name(i) + ".kvr");
      if (!ConvertOneFile(conversion)) throw std::runtime_error("not converted: " + Name(i));
    }
    const double seconds = Seconds(start);
    Check("C:\\one\\");
    host_->Shutdown();
    host_.reset();
    return seconds;
  }

  // A plain copy of the projects' bytes; seconds.
  double Copy() {
    fs::remove_all(sandbox_.Native("C:\\copy"));
    const auto start = Clock::now();
    fs::copy(sandbox_.Native("C:\\src"), sandbox_.Native("C:\\copy"), fs::copy_options::recursive);
    return Seconds(start);
  }

 private:
  void Load() {
    host_ = std::make_unique<xthost::Host>(xthost::Host::Options{sandbox_.Root() / "app", {}});
    if (!host_->LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) {
      throw std::runtime_error(host_->LastError());
    }
    // What the host keeps for tests is no part of the run's time.
    host_->GetJournal().SetRecording(false);
  }

  void Check(const std::string& folder) const {
    for (int i = 0; i < kProjects; ++i) {
      if (!fs::exists(sandbox_.Native(folder + Name(i) + ".kvr"))) throw std::runtime_error("missing " + Name(i));
    }
  }

  testing_support::Sandbox sandbox_;
  std::unique_ptr<xthost::Host> host_;
};

// Runs one measurement in a child process: the plug-in linked into this
// program keeps its process-wide state (the idle loop's first call, the
// batch settings) for the life of the process, as it does in a host, so
// every run gets a fresh one. Seconds, or a negative value on failure.
template <typename Measure>
double InChild(Measure measure) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    double seconds = -1;
    try {
      seconds = measure();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_batch: %s\n", e.what());
    }
    const ssize_t written = ::write(pipeEnds[1], &seconds, sizeof seconds);
    ::_exit(written == static_cast<ssize_t>(sizeof seconds) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  double seconds = -1;
  if (::read(pipeEnds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  try {
    Bench bench;
    double batch = 1e9;
    double perFile = 1e9;
    double copy = 1e9;
    // The best of the rounds: the machine's other load only ever adds.
    for (int round = 0; round < rounds; ++round) {
      const double batchRun = InChild([&] { return bench.BatchRun(); });
      const double perFileRun = InChild([&] { return bench.PerFile(); });
      if (batchRun < 0 || perFileRun < 0) throw std::runtime_error("a run failed");
      batch = std::min(batch, batchRun);
      perFile = std::min(perFile, perFileRun);
      copy = std::min(copy, bench.Copy());
    }
    std::printf("%d projects, best of %d rounds\n", kProjects, rounds);
    std::printf("batch export on idle     %8.3f s  %7.1f projects/s  %7.1f x copy\n", batch, kProjects / batch,
                batch / copy);
    std::printf("per-file conversions     %8.3f s  %7.1f projects/s  %7.1f x copy\n", perFile, kProjects / perFile,
                perFile / copy);
    std::printf("plain copy of the bytes  %8.3f s\n", copy);
    std::printf("outside the per-file conversions: %.1f%% of the batch run\n", 100.0 * (batch - perFile) / batch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_batch: %s\n", e.what());
    return 1;
  }
  return 0;
}
