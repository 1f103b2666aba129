// How the tool reports what went wrong: one line on the standard error
// stream, naming the file a failure concerns, however deep in a walk it
// arose.
#pragma once

#include <string>
#include <utility>

#include "kvl/filter_exception.h"

namespace kvltool {

// A failure of one file, reported as "kvl: <path>: <reason>".
struct FileFailure {
  std::string path;
  std::string reason;
};

// A command line the tool cannot run.
struct UsageFailure {
  std::string reason;
};

enum class Side { Reading, Writing };

// The reason for a library failure met while reading or writing a file,
// with the failure's number.
std::string Reason(const kvl::FilterException& failure, Side side);

// Runs `work`; a library failure inside it becomes a failure of `path`.
// A failure that a nested call already tied to its file keeps that file,
// so a copy's reads and writes blame the right one.
template <typename Work>
decltype(auto) Concerning(const std::string& path, Side side, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const kvl::FilterException& failure) {
    throw FileFailure{path, Reason(failure, side)};
  }
}

}  // namespace kvltool
