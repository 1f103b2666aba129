// Export jobs of the conversion server: the plug-in's objects activated in
// the host replacement in server mode, its server running on the host's
// idle call in a thread of its own, and a client on loopback asking for a
// container of a sample project, one socket job after another on one
// session (the project sent, the container made and sent back, plain and
// compressed). Beside them, the same conversion run unattended without the
// server (the per-file conversion the job calls): the difference is the
// server's own cost per job. Then the built xthost as a user runs it, a
// server process of its own, over 1,000 jobs: its resident memory after the
// first 100 jobs and after all 1,000, the time of the last 100 jobs beside
// that of the first 100, and what it wrote to standard error; on one
// session without a journal and with one streamed to a file, and with each
// job on a session of its own as clients come and go. Run from a Release
// build:
//   bench_server_jobs
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "DN/FolderUtils.h"
#include "XTension/Activation.h"
#include "XTension/HostTables.h"
#include "block_codec.h"
#include "core/Host.h"
#include "ratio_reporter.h"
#include "sandbox.h"
#include "server_job_client.h"
#include "socket_peer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SocketPeer;

constexpr int kJobs = 100;
// The server process's memory is read after the first jobs (their caches
// and pools made) and after the last.
constexpr int kProcessJobs = 1000;
constexpr int kWarmJobs = 100;

// The host with the plug-in's objects, the sample project in C:\in, and
// the server once it was asked for.
class ServerHost {
 public:
  ServerHost() : port_(testing_support::FreeLoopbackPort()) {
    setenv("XT_REGISTRY", (sandbox_.Root() / "registry").c_str(), 1);
    for (const char* folder : {"app/XTensions", "in", "out", "tmp"}) fs::create_directories(sandbox_.Root() / folder);
    std::ofstream(sandbox_.Root() / "app" / "XTensions" / "durno.ini")
        << "[Server]\nserverMode=True\nsocketTransferMode=True\nlistenPort=" << port_
        << "\n[Path]\nTemporaryPath=C:\\tmp\n";
    fs::copy_file(DURNO_SAMPLES_DIR "/two-layouts.qxp", sandbox_.Root() / "in" / "doc.qxp");
    document_ = ReadFile(sandbox_.Root() / "in" / "doc.qxp");
    host_ = std::make_unique<xthost::Host>(xthost::Host::Options{sandbox_.Root() / "app", {}});
    if (!host_->LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) {
      throw std::runtime_error(host_->LastError());
    }
    // What the host keeps for tests is no part of a job's time.
    host_->GetJournal().SetRecording(false);
  }
  ~ServerHost() {
    if (server_.joinable()) {
      SocketPeer client = Session();
      client.Send("haltServer\n");
      client.ReceiveLine();
      server_.join();
    }
    host_->Shutdown();
  }

  // A client with its password taken, the server started first if need be.
  SocketPeer Session() {
    if (!server_.joinable()) server_ = std::thread([this] { host_->RunIdle(1); });
    for (int attempt = 0;; ++attempt) {
      try {
        SocketPeer client = SocketPeer::Connect(port_);
        client.Send("quietharborlamp\n");
        if (client.ReceiveLine() != "password ok") throw std::runtime_error("password refused");
        return client;
      } catch (const std::runtime_error&) {
        if (attempt > 1000) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  const std::string& Document() const { return document_; }
  const fs::path& Root() const { return sandbox_.Root(); }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  testing_support::Sandbox sandbox_;
  unsigned short port_;
  std::string document_;
  std::unique_ptr<xthost::Host> host_;
  std::thread server_;
};

ServerHost& TheHost() {
  static ServerHost host;
  return host;
}

using bench::SocketJob;

void ServerJobs(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  ServerHost& host = TheHost();
  const std::string wire = block_codec::EncodeFile(host.Document(), compressed);
  SocketPeer client = host.Session();
  std::size_t received = 0;
  for (auto _ : state) {
    if (!SocketJob(client, wire, host.Document().size(), received)) {
      state.SkipWithError("a job failed");
      break;
    }
  }
  client.Send("quit\n");
  state.counters["jobs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["container_bytes"] = static_cast<double>(received);
}

// The same conversion without the server: the per-file conversion that a
// job's export step calls, on the project in the shared folder.
void Unattended(benchmark::State& state) {
  TheHost();
  for (auto _ : state) {
    if (!FolderUtils::ProcessConversion("C:\\in\\doc.qxp", "C:\\out\\doc.kvr", 0, 2)) {
      state.SkipWithError("the conversion failed");
      break;
    }
  }
  state.counters["jobs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A process's resident memory in KiB as /proc names it ("VmRSS:" all of
// it, "RssAnon:" its heap and stacks without mapped files), 0 when unknown.
long ResidentKiB(pid_t pid, const std::string& field = "VmRSS:") {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return 0;
}

// The processor time a process has used so far, user and system, in ms;
// -1 when unknown.
double ProcessCpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The fields after the command name, which is in parentheses and may
  // hold spaces: utime and stime are the 12th and 13th of them.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  long user = 0;
  long system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The built xthost serving the plug-in from an application folder of its
// own, in a process of its own; killed if it is still running at the end.
class ServerProcess {
 public:
  ServerProcess(const fs::path& folder, bool journal) : folder_(folder), port_(testing_support::FreeLoopbackPort()) {
    fs::create_directories(folder / "app" / "XTensions");
    fs::create_directories(folder / "tmp");
    fs::copy_file(DURNO_PLUGIN_PATH, folder / "app" / "XTensions" / "Durno.xnt", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "app" / "XTensions" / "durno.ini")
        << "[Server]\nserverMode=True\nsocketTransferMode=True\nlistenPort=" << port_
        << "\n[Path]\nTemporaryPath=C:\\tmp\n";
    std::vector<std::string> words = {XTHOST_PATH, "--app", (folder / "app").string(), "--serve"};
    if (journal) words.insert(words.end(), {"--journal", (folder / "journal.txt").string()});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errors = (folder / "stderr.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The report log goes to the current folder; C: is the folder.
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::setenv("XT_DRIVES", ("C=" + folder.string() + ";Z=/").c_str(), 1);
      ::setenv("XT_REGISTRY", (folder / "registry").c_str(), 1);
      const int errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int nullFd = ::open("/dev/null", O_WRONLY);
      if (errorFd < 0 || nullFd < 0) ::_exit(127);
      ::dup2(nullFd, STDOUT_FILENO);
      ::dup2(errorFd, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  SocketPeer Session() const {
    for (int attempt = 0;; ++attempt) {
      try {
        SocketPeer client = SocketPeer::Connect(port_);
        client.Send("quietharborlamp\n");
        if (client.ReceiveLine() != "password ok") throw std::runtime_error("password refused");
        return client;
      } catch (const std::runtime_error&) {
        if (attempt > 3000) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  // Halts the server; its exit status, -1 when it did not end.
  int Halt() {
    SocketPeer client = Session();
    client.Send("haltServer\n");
    client.ReceiveLine();
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::uintmax_t ErrorBytes() const { return fs::file_size(folder_ / "stderr.txt"); }

 private:
  fs::path folder_;
  unsigned short port_;
  pid_t pid_ = -1;
};

// 1,000 socket jobs of an xthost server process, on one session or each on
// a session of its own (connect, password, job, quit): its memory after the
// first 100 jobs and after all, the time of the first 100 jobs and of the
// last 100, and its standard error's bytes.
void ServerProcessMemory(benchmark::State& state) {
  const bool journal = state.range(0) != 0;
  const bool sessionPerJob = state.range(1) != 0;
  ServerHost& host = TheHost();
  const std::string wire = block_codec::EncodeFile(host.Document(), false);
  using Clock = std::chrono::steady_clock;
  long warm = 0;
  long last = 0;
  long warmAnon = 0;
  long lastAnon = 0;
  double firstMs = 0;
  double lastMs = 0;
  double firstCpuMs = 0;
  double lastCpuMs = 0;
  std::uintmax_t errorBytes = 0;
  for (auto _ : state) {
    const fs::path folder = host.Root() / (journal ? "process-journal" : "process");
    ServerProcess server(folder, journal);
    std::optional<SocketPeer> client;
    std::size_t received = 0;
    Clock::time_point mark = Clock::now();
    double cpuMark = 0;
    for (int job = 1; job <= kProcessJobs; ++job) {
      if (!client) client.emplace(server.Session());
      // The first session's wait for the server to come up is no job's.
      if (job == 1) {
        mark = Clock::now();
        cpuMark = ProcessCpuMs(server.Pid());
      }
      if (!SocketJob(*client, wire, host.Document().size(), received)) {
        state.SkipWithError("a job failed");
        return;
      }
      if (sessionPerJob) {
        client->Send("quit\n");
        client->ReceiveUntilClosed();
        client.reset();
      }
      const auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - mark).count() / kWarmJobs;
      };
      if (job == kWarmJobs) {
        firstMs = elapsedMs();
        firstCpuMs = (ProcessCpuMs(server.Pid()) - cpuMark) / kWarmJobs;
        warm = ResidentKiB(server.Pid());
        warmAnon = ResidentKiB(server.Pid(), "RssAnon:");
      }
      if (job == kProcessJobs - kWarmJobs) {
        mark = Clock::now();
        cpuMark = ProcessCpuMs(server.Pid());
      }
    }
    lastMs = std::chrono::duration<double, std::milli>(Clock::now() - mark).count() / kWarmJobs;
    lastCpuMs = (ProcessCpuMs(server.Pid()) - cpuMark) / kWarmJobs;
    last = ResidentKiB(server.Pid());
    lastAnon = ResidentKiB(server.Pid(), "RssAnon:");
    if (client) client->Send("quit\n");
    client.reset();
    if (server.Halt() != 0) state.SkipWithError("the server did not end well");
    errorBytes = server.ErrorBytes();
    fs::remove_all(folder);
  }
  state.counters["first_100_ms_per_job"] = firstMs;
  state.counters["last_100_ms_per_job"] = lastMs;
  state.counters["first_100_cpu_ms_per_job"] = firstCpuMs;
  state.counters["last_100_cpu_ms_per_job"] = lastCpuMs;
  state.counters["rss_after_100_KiB"] = static_cast<double>(warm);
  state.counters["rss_after_1000_KiB"] = static_cast<double>(last);
  state.counters["growth_B_per_job"] = static_cast<double>(last - warm) * 1024.0 / (kProcessJobs - kWarmJobs);
  state.counters["anon_growth_B_per_job"] =
      static_cast<double>(lastAnon - warmAnon) * 1024.0 / (kProcessJobs - kWarmJobs);
  state.counters["stderr_B_per_job"] = static_cast<double>(errorBytes) / kProcessJobs;
}

// The reference runs first, before the server holds the host's thread.
BENCHMARK(Unattended)->Iterations(kJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServerJobs)->Arg(0)->Arg(1)->Iterations(kJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServerProcessMemory)
    ->ArgNames({"journal", "session_per_job"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios("ServerJobs", "Unattended");
  if (const auto* jobs = reporter.Seconds("ServerJobs")) {
    const double unattended = reporter.Seconds("Unattended") ? reporter.Seconds("Unattended")->front().second : 0;
    for (const auto& [args, seconds] : *jobs) {
      std::printf("ServerJobs/%s: %.1f jobs per second; the server's own cost %.2f ms a job\n", args.c_str(),
                  1.0 / seconds, (seconds - unattended) * 1e3);
    }
  }
  if (const auto* runs = reporter.Seconds("ServerProcessMemory")) {
    for (const auto& [args, seconds] : *runs) {
      const std::string run = "ServerProcessMemory/" + args;
      const double warm = reporter.Counter(run, "rss_after_100_KiB");
      const double last = reporter.Counter(run, "rss_after_1000_KiB");
      const char* const kind = args == "journal:1/session_per_job:0"   ? "one session, journal streamed to a file"
                               : args == "journal:0/session_per_job:1" ? "a session per job, no journal"
                                                                       : "one session, no journal";
      std::printf("xthost --serve, %s: resident %.1f MiB after %d jobs, %.1f MiB after %d (x %.3f): %+.0f bytes a "
                  "job (%+.0f of them not mapped files); standard error %.0f bytes a job\n",
                  kind, warm / 1024, kWarmJobs, last / 1024, kProcessJobs, warm > 0 ? last / warm : 0,
                  reporter.Counter(run, "growth_B_per_job"), reporter.Counter(run, "anon_growth_B_per_job"),
                  reporter.Counter(run, "stderr_B_per_job"));
      const double firstMs = reporter.Counter(run, "first_100_ms_per_job");
      const double lastMs = reporter.Counter(run, "last_100_ms_per_job");
      const double firstCpuMs = reporter.Counter(run, "first_100_cpu_ms_per_job");
      const double lastCpuMs = reporter.Counter(run, "last_100_cpu_ms_per_job");
      std::printf("xthost --serve, %s: jobs %d-%d %.2f ms a job = %.2f x jobs 1-%d (%.2f ms); the server's processor "
                  "time %.2f ms a job = %.2f x (%.2f ms)\n",
                  kind, kProcessJobs - kWarmJobs + 1, kProcessJobs, lastMs, firstMs > 0 ? lastMs / firstMs : 0,
                  kWarmJobs, firstMs, lastCpuMs, firstCpuMs > 0 ? lastCpuMs / firstCpuMs : 0, firstCpuMs);
    }
  }
  benchmark::Shutdown();
  return 0;
}
