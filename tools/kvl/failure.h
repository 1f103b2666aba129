// How the tool reports what went wrong: one line on the standard error
// stream, naming the file a failure concerns, however deep in a walk it
// arose.
#pragma once

#include <string>
#include <utility>

#include "kvl/filter_exception.h"

namespace kvltool {

// A file as the command line names it (in messages) and as the library
// opens it (a Windows path).
struct FileName {
  std::string typed;
  std::string windows;
};

// A failure of one file, reported as "kvl: <path as typed>: <reason>".
struct FileFailure {
  std::string path;
  std::string reason;
  // The container library's error number; 0 for a failure the tool found.
  int error = 0;
};

// A command line the tool cannot run.
struct UsageFailure {
  std::string reason;
};

enum class Side { Reading, Writing };

// The reason for a library failure met while reading or writing a file,
// with the failure's number and what the number means.
std::string Reason(const kvl::FilterException& failure, Side side);
// "error N: its meaning", or "error N" for a number the library does not
// name.
std::string ErrorNumber(int id);

// Runs `work`; a library failure inside it becomes a failure of `path`.
// A failure that a nested call already tied to its file keeps that file,
// so a copy's reads and writes blame the right one.
template <typename Work>
decltype(auto) Concerning(const std::string& path, Side side, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const kvl::FilterException& failure) {
    throw FileFailure{path, Reason(failure, side), failure.Id()};
  }
}

}  // namespace kvltool
