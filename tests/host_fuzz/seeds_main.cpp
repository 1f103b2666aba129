// Writes each target's seed corpus below a folder:
//   host_fuzz_seeds <folder>   ->  <folder>/project, styles, ini, fonts, container
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "host_fuzz.h"

int main(int argc, char** argv) {
  // Exactly one argument, the target folder, is accepted; anything else prints the usage line and
  // returns 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path top(argv[1]);
  // Each folder name pairs with one target's seeds. ContainerSeeds exports the fixtures through
  // the host with the plug-in loaded, so building this array starts that host.
  const std::pair<const char*, std::vector<std::string>> corpora[] = {
      {"project", host_fuzz::ProjectSeeds()},
      {"styles", host_fuzz::OutputStyleSeeds()},
      {"ini", host_fuzz::DataFileSeeds()},
      {"fonts", host_fuzz::FontSeeds()},
      {"container", host_fuzz::ContainerSeeds()},
  };
  for (const auto& [name, seeds] : corpora) {
    std::filesystem::create_directories(top / name);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      // Files are named by position (seed-0, seed-1, and so on) and written in binary, so line
      // ends and font bytes stay as they are; an existing file of the same name is overwritten.
      std::ofstream(top / name / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
    }
  }
  return 0;
}
