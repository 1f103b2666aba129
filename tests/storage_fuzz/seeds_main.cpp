// Writes each target's seed corpus below a folder:
//   storage_fuzz_seeds <folder>   ->  <folder>/property_set, variant, code_file, records, import
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage_fuzz.h"

// Wrong usage returns 2. Otherwise each target's folder is created if needed and filled with
// seed-0, seed-1 and so on, and the program returns 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: storage_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path top(argv[1]);
  const std::pair<const char*, std::vector<std::string>> corpora[] = {
      {"property_set", storage_fuzz::PropertySetSeeds()},
      {"variant", storage_fuzz::VariantSeeds()},
      {"code_file", storage_fuzz::CodeFileSeeds()},
      {"records", storage_fuzz::RecordsSeeds()},
      {"import", storage_fuzz::ImportSeeds()},
  };
  for (const auto& [name, seeds] : corpora) {
    std::filesystem::create_directories(top / name);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      // Seeds are written in binary mode so that their bytes, zero bytes included, reach the file
      // as they are.
      std::ofstream(top / name / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
    }
  }
  return 0;
}
