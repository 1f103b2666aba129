/*
 * Starts xthost as a serving child process and drives it through loopback sockets. The constructor
 * writes the options and forks. Running reaps the child without blocking and stores its exit
 * status; Wait and the destructor rely on it, and pid_ is -1 once the child is gone. Connect
 * retries until the listening socket appears, Session adds the password exchange, and Halt builds
 * on Session. Upload, DownloadAll and ClosedByServer speak the protocol on a client the caller
 * already holds.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "block_codec.h"

namespace integration {

namespace fs = std::filesystem;
using testing_support::SocketPeer;

ServerProcess::ServerProcess(HostFixture& fixture, const std::string& options,
                             const std::vector<std::string>& arguments, const std::string& more,
                             std::uint64_t fileSizeLimit)
    : folder_(fixture.sandbox().Root() / "server-process"), port_(testing_support::FreeLoopbackPort()) {
  // The xthost binary is found under bin of this folder.
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  if (!build) throw std::runtime_error("DURNO_BUILD_DIR is not set (run through ctest)");
  fs::create_directories(folder_);
  fixture.WriteOptions("[Server]\nserverMode=True\nlistenPort=" + std::to_string(port_) + "\n" + options + more);

  // --verbose: the tests read the plug-in's console output too.
  std::vector<std::string> words = {std::string(build) + "/bin/xthost", "--verbose", "--app", fixture.AppFolder().string(),
                                    "--journal", (folder_ / "journal.txt").string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  words.push_back("--serve");
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay unchanged until execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = (folder_ / "stdout.txt").string();
  // With a size limit the verbose error stream would soon pass it and end the process, so it is
  // discarded.
  const std::string err = fileSizeLimit ? std::string("/dev/null") : (folder_ / "stderr.txt").string();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 127 from the child marks a failed redirect, limit or exec; Wait then returns 127.
    if (outFd < 0 || errFd < 0) ::_exit(127);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (fileSizeLimit) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      // Set in the child only, so the test process keeps writing without a limit; the limit
      // carries across execv.
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

ServerProcess::~ServerProcess() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ServerProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

bool ServerProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // A result of 0 means the child still runs; a reaped child or a waitpid error both count as
  // ended.
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  // An end by a signal gives -1, the same value Wait returns on its timeout.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

int ServerProcess::Wait(std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (Running()) {
    // Polled every 20 ms; past the deadline the child is killed and reaped here, so status_ keeps
    // its old value.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

SocketPeer ServerProcess::Connect() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    try {
      // A runtime_error counts as the server not listening yet; after 60 seconds the last one is
      // rethrown.
      return SocketPeer::Connect(port_);
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

SocketPeer ServerProcess::Session() const {
  SocketPeer client = Connect();
  client.Send("quietharborlamp\n");
  if (client.ReceiveLine() != "password ok") throw std::runtime_error("the password was not taken");
  return client;
}

void ServerProcess::Halt() const {
  SocketPeer client = Session();
  client.Send("haltServer\n");
  if (client.ReceiveLine() != "halt server") throw std::runtime_error("no answer to haltServer");
}

std::vector<std::string> Upload(SocketPeer& client, const std::string& name, const std::string& wire,
                                const std::string& size) {
  std::vector<std::string> heard;
  // Every answer is recorded, even a wrong one, so the caller sees where the exchange stopped: a
  // rejected size leaves three lines.
  const auto step = [&](const std::string& bytes, const char* expected) {
    client.Send(bytes);
    heard.push_back(client.ReceiveLine());
    return heard.back() == expected;
  };
  if (step("file_transfer_start\n", "file_transfer_start ok") && step(name + "\n", "filename ok") &&
      step(size + "\n", "size ok") && step(wire, "file ok")) {
    // The answer to the hash line is recorded but does not change the result.
    step("0\n", "hash ok");
  }
  return heard;
}

std::map<std::string, std::string> DownloadAll(SocketPeer& client, std::string& last) {
  std::map<std::string, std::string> files;
  for (;;) {
    client.Send("wait_for_file\n");
    last = client.ReceiveLine();
    if (last == "no_more_files") {
      client.Send("no_more_files ok\n");
      last = client.ReceiveLine();
      return files;
    }
    if (last != "file_transfer_start") return files;
    client.Send("file_transfer_start ok\n");
    const std::string name = client.ReceiveLine();
    client.Send("filename ok\n");
    last = client.ReceiveLine();
    // The size line must be digits only; otherwise the loop stops with that line in last.
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return files;
    client.Send("size ok\n");
    bool complete = false;
    const std::string data = block_codec::Assemble(block_codec::Parse(block_codec::ReadBlocks(client)), complete);
    // The assembled bytes must be complete and match the size line, e.g. 5 bytes for "5".
    if (!complete || std::to_string(data.size()) != last) return files;
    files[name] = data;
    client.Send("file ok\n");
    client.ReceiveLine();
    client.Send("hash ok\n");
    last = client.ReceiveLine();
    if (last != "file_transfer_end") return files;
  }
}

bool ClosedByServer(SocketPeer& client) {
  pollfd waiting{client.Fd(), POLLIN, 0};
  // Waits up to 20 seconds; a timeout or poll error gives false.
  if (::poll(&waiting, 1, 20000) != 1) return false;
  char byte = 0;
  const ssize_t got = ::recv(client.Fd(), &byte, 1, 0);
  // A byte that did arrive means the server sent more, so the result is false and that byte is
  // consumed.
  const bool closed = got == 0 || (got < 0 && errno == ECONNRESET);
  // Our end goes too, so that the server's close need not wait for it.
  if (closed) client.Close();
  return closed;
}

}  // namespace integration
