// Platform layer: the runtime's file streams opened on Windows paths.
// The system opens its ini files, logs and stamp files by Windows path; these
// calls convert the path through the drive map and open the native file.
// Streams are binary: lines end in a single line feed on this platform.
#pragma once

#include <fstream>
#include <string_view>

namespace xtplatform {

// A stream for reading; not open when the file is missing, is a folder, or
// the drive is not mapped.
std::ifstream OpenInputStream(std::string_view windowsPath);

// A stream for writing, truncating the file (or creating it); not open when
// the file cannot be created or the drive is not mapped.
std::ofstream OpenOutputStream(std::string_view windowsPath);

}  // namespace xtplatform
