// Writes each target's seed corpus below a folder:
//   server_fuzz_seeds <folder>   ->  <folder>/session, blocks, inflate, commands, job
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "server_fuzz.h"

int main(int argc, char** argv) {
  // The only argument is the top folder; any other count prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: server_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path top(argv[1]);
  const std::pair<const char*, std::vector<std::string>> corpora[] = {
      {"session", server_fuzz::SessionSeeds()},
      {"blocks", server_fuzz::BlockSeeds()},
      {"inflate", server_fuzz::InflateSeeds()},
      {"commands", server_fuzz::CommandSeeds()},
      {"job", server_fuzz::JobSeeds()},
  };
  for (const auto& [name, seeds] : corpora) {
    // create_directories also succeeds when the folder exists, so a rerun overwrites seed-0,
    // seed-1 and so on in place.
    std::filesystem::create_directories(top / name);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      // Binary mode keeps NUL and CR bytes exactly as the seeds hold them.
      std::ofstream(top / name / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
    }
  }
  return 0;
}
