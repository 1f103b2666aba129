// The stories of a layout through the story walker, run by run, the way the
// export driver hands them over: a container paragraph per host paragraph,
// each run by its opcode, then the paragraph's place. Shared by the probe
// build of the plug-in and the engine's benchmark until the export driver
// exists. Needs the plug-in's objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Mapper;

namespace testing_support {

// Writes the stories of the boxes into a new container at `path` (a
// Windows path) and closes it; throws what the container throws.
void WalkStories(const std::vector<std::int32_t>& boxes, const std::string& path, Mapper& mapper);

}  // namespace testing_support
