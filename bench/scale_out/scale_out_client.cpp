// Drives a fixed number of socket export jobs through one address (a
// conversion server, or a load balancer in front of several) from several
// clients at once, each job on a session of its own, and prints the jobs per
// second. A job whose connection breaks (its server died) is run again; the
// count of such jobs is printed too. Clients are written from the protocol.
//   scale_out_client PORT JOBS CLIENTS PROJECT
// prints: "jobs=N retried=R failed=F seconds=S jobs_per_s=J"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "block_codec.h"
#include "server_job_client.h"
#include "socket_peer.h"

namespace {

using testing_support::SocketPeer;

// A job that fails this often is given up: the servers behind the address
// are gone.
constexpr int kMostTries = 20;

// One job on its own session: true when the container came back.
bool RunJob(unsigned short port, const std::string& wire, std::size_t size) {
  try {
    SocketPeer client = SocketPeer::Connect(port);
    client.Send("quietharborlamp\n");
    if (client.ReceiveLine() != "password ok") return false;
    std::size_t received = 0;
    if (!bench::SocketJob(client, wire, size, received) || received == 0) return false;
    client.Send("quit\n");
    client.ReceiveUntilClosed();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: scale_out_client PORT JOBS CLIENTS PROJECT\n");
    return 2;
  }
  const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  const int jobs = std::atoi(argv[2]);
  const int clients = std::atoi(argv[3]);
  std::ifstream in(argv[4], std::ios::binary);
  const std::string project((std::istreambuf_iterator<char>(in)), {});
  if (!port || jobs <= 0 || clients <= 0 || project.empty()) {
    std::fprintf(stderr, "scale_out_client: a port, a count of jobs and clients, and a project are needed\n");
    return 2;
  }
  const std::string wire = block_codec::EncodeFile(project, false);

  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::atomic<int> retried{0};
  std::atomic<int> failed{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      while (next.fetch_add(1) < jobs) {
        int tries = 1;
        while (!RunJob(port, wire, project.size())) {
          if (tries == 1) ++retried;
          if (++tries > kMostTries) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ++(tries > kMostTries ? failed : done);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("jobs=%d retried=%d failed=%d seconds=%.2f jobs_per_s=%.1f\n", done.load(), retried.load(),
              failed.load(), seconds, done.load() / seconds);
  return failed.load() == 0 ? 0 : 1;
}
