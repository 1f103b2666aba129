// kvl dump: a container's tree in a stable text form, one fact a line,
// indented by depth, with the stored projects' sizes and CRC-32s last.
#pragma once

#include <cstdio>
#include <string>

#include "failure.h"

namespace kvltool {

struct DumpOptions {
  // The ^name=value lines of what nodes inherit (the reader's default
  // attributes included).
  bool inherited = true;
};

// Dumps the container to `out`.
void Dump(const FileName& file, std::FILE* out, const DumpOptions& options = {});

}  // namespace kvltool
