// The host readers' fuzz targets in every sanitizer build: each runs over its
// seeds and a fixed set of their mutations (bytes changed, cut, repeated,
// swapped for JSON, XML and ini punctuation). A crash, a leak, a broken promise
// (an abort) fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host_fuzz.h"
#include "model/OutputStyles.h"
#include "model/ProjectFile.h"

namespace {

using Target = std::function<void(const std::uint8_t*, std::size_t)>;

void RunMutations(const Target& target, const std::vector<std::string>& seeds, int count) {
  static constexpr char kPunctuation[] = "{}[]\":,<>/&;='0-.e\\#\n";
  std::mt19937 random(2026);
  for (const std::string& seed : seeds) target(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
  for (int i = 0; i < count; ++i) {
    std::string input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
      switch (random() % 4) {
        case 0:
          input[at] = static_cast<char>(random());
          break;
        case 1:
          input.erase(at, random() % 16);
          break;
        case 2:
          input.insert(at, input.substr(at, random() % 32));
          break;
        default:
          input[at] = kPunctuation[random() % (sizeof kPunctuation - 1)];
          break;
      }
    }
    target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

TEST(HostFuzzSmoke, SeedsAreWellFormed) {
  std::string error;
  for (const std::string& seed : host_fuzz::ProjectSeeds()) {
    const bool read = xthost::model::ReadProjectText(seed, error).has_value();
    EXPECT_TRUE(read) << error;
  }
  for (const std::string& seed : host_fuzz::OutputStyleSeeds()) {
    const bool read = xthost::model::ReadOutputStyleText(seed, error).has_value();
    EXPECT_TRUE(read) << error;
  }
}

TEST(HostFuzzSmoke, ProjectFile) { RunMutations(host_fuzz::FuzzProjectFile, host_fuzz::ProjectSeeds(), 400); }
// Every import loads no plug-in anew, but writes and opens a project: fewer
// mutations.
TEST(HostFuzzSmoke, ImportDocument) {
  const std::vector<std::string> seeds = host_fuzz::ContainerSeeds();
  ASSERT_GE(seeds.size(), 10u);
  RunMutations(host_fuzz::FuzzImportDocument, seeds, 30);
}

TEST(HostFuzzSmoke, OutputStyles) { RunMutations(host_fuzz::FuzzOutputStyles, host_fuzz::OutputStyleSeeds(), 1000); }

TEST(HostFuzzSmoke, DataFile) { RunMutations(host_fuzz::FuzzDataFile, host_fuzz::DataFileSeeds(), 2000); }

TEST(HostFuzzSmoke, FontFile) {
  ASSERT_EQ(host_fuzz::FontSeeds().size(), 2u);
  RunMutations(host_fuzz::FuzzFontFile, host_fuzz::FontSeeds(), 1000);
}

}  // namespace
