// Export jobs of the conversion server: the plug-in's objects activated in
// the host replacement in server mode, its server running on the host's
// idle call in a thread of its own, and a client on loopback asking for a
// container of a sample project, one socket job after another on one
// session (the project sent, the container made and sent back, plain and
// compressed). Beside them, the same conversion run unattended without the
// server (the per-file conversion the job calls): the difference is the
// server's own cost per job. Run from a Release build:
//   bench_server_jobs
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "socket_peer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SocketPeer;

constexpr int kJobs = 100;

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

std::string Exchange(SocketPeer& client, const std::string& line) {
  client.Send(line + "\n");
  return client.ReceiveLine();
}

// One socket job for a container: false when any answer was not the one
// expected.
bool SocketJob(SocketPeer& client, const std::string& wire, std::size_t size, std::size_t& received) {
  if (Exchange(client, "exportkvl") != "export kvl") return false;
  if (Exchange(client, "///file_sock_transfer///") != "file_sock_transfer ok") return false;
  if (Exchange(client, "file_transfer_start") != "file_transfer_start ok") return false;
  if (Exchange(client, "doc.qxp") != "filename ok") return false;
  if (Exchange(client, std::to_string(size)) != "size ok") return false;
  client.Send(wire);
  if (client.ReceiveLine() != "file ok" || Exchange(client, "0") != "hash ok") return false;
  if (Exchange(client, "result") != "target name ok") return false;
  if (Exchange(client, "wait_for_file") != "file_transfer_start") return false;
  if (Exchange(client, "file_transfer_start ok") != "result.kvr") return false;
  if (Exchange(client, "filename ok").empty()) return false;
  client.Send("size ok\n");
  bool complete = false;
  received = block_codec::Assemble(block_codec::Parse(block_codec::ReadBlocks(client)), complete).size();
  if (!complete || Exchange(client, "file ok") != "0" || Exchange(client, "hash ok") != "file_transfer_end") {
    return false;
  }
  return Exchange(client, "wait_for_file") == "no_more_files" &&
         Exchange(client, "no_more_files ok") == "export finished";
}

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

// The reference runs first, before the server holds the host's thread.
BENCHMARK(Unattended)->Iterations(kJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServerJobs)->Arg(0)->Arg(1)->Iterations(kJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  benchmark::Shutdown();
  return 0;
}
