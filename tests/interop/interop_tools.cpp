/*
 * Shell helpers for the interop tests: commands run through popen, and a tool counts as present
 * when its probe command exits with status zero.
 */
#include "interop_tools.h"

#include <unistd.h>

#include <cstdio>

namespace interop {

int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose returns the raw wait status, so zero means the command exited normally with code zero.
  return pclose(pipe);
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

bool HaveOlefile() {
  std::string ignored;
  return access(kPython, X_OK) == 0 && RunCommand(std::string(kPython) + " -c 'import olefile' 2>/dev/null", ignored) == 0;
}

bool HaveGsf() {
  std::string ignored;
  return RunCommand("command -v gsf 2>/dev/null", ignored) == 0;
}

}  // namespace interop
