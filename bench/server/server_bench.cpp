// Sends a 256 MiB file from one connection to another through loopback TCP,
// as file-transfer blocks, plain and compressed (deflate level 1, as results
// go back to clients), and reads it into a file on the other side. Beside
// them, on the same bytes: a plain socket copy (file to socket to file, the
// same reads and writes without blocks) and zlib alone (deflate level 1 and
// inflate in memory). Ends with each transfer as a multiple of the socket
// copy, and the compressed one also of zlib's deflate.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "platform/paths.h"

namespace {

// 256 MiB, that is 268,435,456 bytes; every round checks its result against this size or reports
// its throughput from it.
constexpr std::size_t kFileBytes = std::size_t{256} << 20;
// The sending side of the socket copy reads the file in pieces of this size, and its receiving
// side reads the socket into a buffer one byte larger.
constexpr std::size_t kChunk = 31943;

// Running prose from a fixed vocabulary and seed: it compresses about as a
// document's text does.
std::string MakeBytes() {
  static const char* const kWords[] = {"the",   "layout", "story",  "box", "frame", "page",   "text",
                                       "runs",  "into",   "across", "and", "of",    "with",   "translation",
                                       "style", "master", "spread", "a",   "which", "returns"};
  // A fixed seed gives the same bytes on every run, so the rounds of different runs compress the
  // same input.
  std::mt19937 random(26);
  std::string bytes;
  bytes.reserve(kFileBytes);
  // Whole words are appended until the string reaches the size, and the resize then cuts the last
  // word, so the result is exactly kFileBytes long; about one word in nine ends a line with ".\n".
  while (bytes.size() < kFileBytes) {
    bytes += kWords[random() % std::size(kWords)];
    bytes += random() % 9 == 0 ? ".\n" : " ";
  }
  bytes.resize(kFileBytes);
  return bytes;
}

// A temporary folder holding source.bin, with the same bytes kept in memory for the zlib rounds;
// the destructor removes the folder and everything written into it, ignoring errors.
struct Files {
  Files() {
    const char* temp = std::getenv("TMPDIR");
    folder = std::string(temp && *temp ? temp : "/tmp") + "/server-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX of the buffer in place, which is why it is given folder.data()
    // and why folder names the created folder afterwards.
    if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    bytes = MakeBytes();
    std::ofstream(Native("source.bin"), std::ios::binary) << bytes;
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Native(const char* name) const { return folder + "/" + name; }
  // Transfer hands the connections the path in this form, while the size checks read the file
  // through Native.
  std::string Windows(const char* name) const { return xtplatform::ToWindowsPath(Native(name)); }
  std::string folder;
  std::string bytes;
};

// A function-local static: whichever round runs first builds it, so the 256 MiB are made and
// written once for all rounds and removed at exit.
const Files& TheFiles() {
  static const Files files;
  return files;
}

// Binding port 0 lets the system choose a free loopback port, and getsockname reads it back; the
// socket is closed at once, so the port is only free at that moment.
unsigned short FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Throws std::runtime_error when the connection is refused; the caller owns and closes the
// returned descriptor.
int ConnectTo(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  return fd;
}

// A listening connection and the client connected to it, accepted.
struct Link {
  // Another socket may take the port between FreePort and startServer, so a new port is tried
  // until startServer returns 0.
  Link() {
    unsigned short port = 0;
    do {
      port = FreePort();
    } while (server.startServer(port) != 0);
    // The client connects first, and only then does waitForClient take it on this same thread.
    client.AttachClient(ConnectTo(port));
    server.waitForClient();
  }
  ct_Connection server;
  ct_Connection client;
};

// Each iteration builds a fresh Link, so connecting is inside the timed work; the sender runs on
// its own thread because the loopback buffers cannot hold 256 MiB while nobody reads.
void Transfer(benchmark::State& state, bool compressed) {
  const Files& files = TheFiles();
  const std::string source = files.Windows("source.bin");
  const std::string target = files.Windows("target.bin");
  for (auto _ : state) {
    Link link;
    bool sent = false;
    std::thread sender(
        [&] { sent = compressed ? link.server.SendFileDataCompressed(source, 1) : link.server.SendFileData(source); });
    bool wasCompressed = false;
    const bool received = link.client.ReceiveFileData(target, wasCompressed);
    sender.join();
    if (!sent || !received || std::filesystem::file_size(files.Native("target.bin")) != kFileBytes) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  // Iterations times the file size, so the table shows throughput; three iterations count
  // 805,306,368 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void ServerPlain(benchmark::State& state) { Transfer(state, false); }
void ServerCompressed(benchmark::State& state) { Transfer(state, true); }

// The same file through the same loopback without blocks: read, send, and
// receive into a file.
void SocketCopy(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    const unsigned short port = FreePort();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed address leaves sin_addr at INADDR_ANY, which also accepts ConnectTo's loopback
    // connection.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    std::thread sender([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      std::ifstream in(files.Native("source.bin"), std::ios::binary);
      std::vector<char> chunk(kChunk);
      // read fails on the last, short piece, but gcount still holds its bytes, so it is sent too:
      // 8,403 full pieces and a last one of 18,427 bytes.
      while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const char* at = chunk.data();
        std::size_t left = static_cast<std::size_t>(in.gcount());
        while (left > 0) {
          // send may take fewer bytes than asked, so the loop advances past what went out;
          // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
          const ssize_t put = ::send(fd, at, left, MSG_NOSIGNAL);
          if (put <= 0) break;
          at += put;
          left -= static_cast<std::size_t>(put);
        }
      }
      ::close(fd);
    });
    const int fd = ConnectTo(port);
    std::ofstream out(files.Native("copy.bin"), std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(kChunk + 1);
    std::size_t total = 0;
    // recv returns 0 once the sender has closed after its last byte, which ends the loop; total is
    // then checked against the file size.
    for (ssize_t got = 0; (got = ::recv(fd, chunk.data(), chunk.size(), 0)) > 0;) {
      out.write(chunk.data(), got);
      total += static_cast<std::size_t>(got);
    }
    out.close();
    sender.join();
    ::close(fd);
    ::close(listener);
    if (total != kFileBytes) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// compressBound gives the largest output level 1 can produce; compress2 writes the real length
// back into size, and the string is cut to it.
std::string Deflated() {
  const std::string& bytes = TheFiles().bytes;
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), 1);
  out.resize(size);
  return out;
}

void ZlibDeflate(benchmark::State& state) {
  const std::string& bytes = TheFiles().bytes;
  std::string out(compressBound(static_cast<uLong>(bytes.size())), '\0');
  for (auto _ : state) {
    // Reset on every iteration because compress2 overwrites it with the output length.
    uLongf size = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 1);
    benchmark::DoNotOptimize(size);
  }
  // The original size over the compressed one, so 4.0 means a quarter of the size; it is computed
  // after the loop and so is not timed.
  state.counters["ratio"] = static_cast<double>(bytes.size()) / static_cast<double>(Deflated().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void ZlibInflate(benchmark::State& state) {
  const std::string stream = Deflated();
  // Exactly the file's size, which is what the stream inflates to.
  std::string out(kFileBytes, '\0');
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
               static_cast<uLong>(stream.size()));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// Three iterations each, measured in real time because the transfers spend their time on other
// threads and in the kernel.
BENCHMARK(SocketCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServerPlain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibDeflate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibInflate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServerCompressed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console table, keeping each round's real time per iteration.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // One time per function name, in seconds per iteration; each round here is registered without
  // arguments, so no entry overwrites another.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }

  // A time of 400 ms against a reference of 200 ms prints "2.00 x"; nothing is printed when either
  // round did not run or failed.
  void PrintRatio(const char* round, const char* reference) const {
    const auto base = seconds_.find(reference);
    const auto measured = seconds_.find(round);
    if (base == seconds_.end() || measured == seconds_.end()) return;
    std::printf("%s: %.0f ms = %.2f x %s (%.0f ms)\n", round, measured->second * 1e3, measured->second / base->second,
                reference, base->second * 1e3);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The connections' traces of each round would drown the table.
  std::freopen("/dev/null", "w", stderr);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  // Each transfer against the plain copy, then the compressed one against zlib's deflate and
  // inflate of the same bytes.
  reporter.PrintRatio("ServerPlain", "SocketCopy");
  reporter.PrintRatio("ServerCompressed", "SocketCopy");
  reporter.PrintRatio("ServerCompressed", "ZlibDeflate");
  reporter.PrintRatio("ServerCompressed", "ZlibInflate");
  benchmark::Shutdown();
  return 0;
}
