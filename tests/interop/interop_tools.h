// Running the independent readers the interop tests compare us with:
// Debian's olefile under /usr/bin/python3 (the python3 first on PATH may
// lack it) and libgsf's command-line tool.
#pragma once

#include <filesystem>
#include <string>

namespace interop {

inline constexpr const char* kPython = "/usr/bin/python3";

// Runs a shell command; its standard output, and its exit status.
int RunCommand(const std::string& command, std::string& output);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);

bool HaveOlefile();
bool HaveGsf();

}  // namespace interop
