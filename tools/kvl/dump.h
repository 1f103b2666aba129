// kvl dump: a container's tree in a stable text form, one fact a line,
// indented by depth, with the stored projects' sizes and CRC-32s last.
#pragma once

#include <cstdio>
#include <string>

namespace kvltool {

// Dumps the container at a Windows path to `out`.
void Dump(const std::string& path, std::FILE* out);

}  // namespace kvltool
