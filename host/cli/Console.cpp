/*
 * Redirects the process's standard output and error while the plug-ins run and gives them back on
 * Restore, also called by the destructor. The real descriptors are kept as CLOEXEC duplicates, and
 * Messages() writes to the saved standard error.
 */
#include "cli/Console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>

// A sanitizer's report must never go where the plug-ins' console goes:
// these are there only in a sanitizer build.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace xthost {

namespace {

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

void ReportSanitizerFindingsTo(int fd) {
  // The weak symbol is null when no sanitizer runtime is linked.
  if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

}  // namespace

PluginConsole::PluginConsole(Verbosity verbosity) {
  // Flushing first makes buffered text land where it was written for.
  FlushAll();
  if (verbosity == Verbosity::Verbose) {
    savedOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedOut_ >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return;
  }
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  savedOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  savedErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  // A separate duplicate lets fclose(messages_) run without closing savedErr_.
  const int messages = savedErr_ >= 0 ? ::fcntl(savedErr_, F_DUPFD_CLOEXEC, 0) : -1;
  if (savedOut_ < 0 || savedErr_ < 0 || messages < 0) {
    // Without a way back the console stays as it is.
    for (const int fd : {savedOut_, savedErr_, messages, nowhere}) {
      if (fd >= 0) ::close(fd);
    }
    savedOut_ = savedErr_ = -1;
    return;
  }
  messages_ = ::fdopen(messages, "w");
  if (!messages_) {
    ::close(messages);
    messages_ = stderr;
  }
  ::dup2(nowhere, STDOUT_FILENO);
  ::dup2(nowhere, STDERR_FILENO);
  ::close(nowhere);
  ReportSanitizerFindingsTo(savedErr_);
}

PluginConsole::~PluginConsole() { Restore(); }

void PluginConsole::Restore() {
  FlushAll();
  // Each descriptor is reset to -1 and messages_ to stderr, so a second Restore does nothing.
  if (messages_ != stderr) {
    std::fclose(messages_);
    messages_ = stderr;
  }
  if (savedOut_ >= 0) {
    ::dup2(savedOut_, STDOUT_FILENO);
    ::close(savedOut_);
    savedOut_ = -1;
  }
  if (savedErr_ >= 0) {
    ::dup2(savedErr_, STDERR_FILENO);
    ::close(savedErr_);
    savedErr_ = -1;
    ReportSanitizerFindingsTo(STDERR_FILENO);
  }
}

}  // namespace xthost
