// The fuzz targets in every sanitizer build: each runs over its seeds and a
// fixed set of their mutations (bytes flipped, cut, repeated, counts and
// offsets set to extremes). A crash, a leak or a trap fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage_fuzz.h"

namespace {

using Target = std::function<void(const std::uint8_t*, std::size_t)>;

// Returns the seeds themselves followed by count mutants. The generator has a fixed seed, so every
// run of the test feeds the same inputs.
std::vector<std::string> Mutations(const std::vector<std::string>& seeds, int count) {
  std::vector<std::string> inputs = seeds;
  std::mt19937 random(2024);
  static const std::uint32_t kExtremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0, 48, 4096};
  for (int i = 0; i < count; ++i) {
    // Each mutant starts from a copy of a randomly chosen seed and gets one to four edits.
    std::string input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    // An edit that cuts the input to nothing ends the edits, since every case needs a valid
    // position.
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
      switch (random() % 5) {
        case 0: input[at] = static_cast<char>(random()); break;
        case 1: input.resize(at); break;
        // Duplicates in place up to 63 bytes starting at at, fewer near the end because substr
        // stops at the end.
        case 2: input.insert(at, input.substr(at, random() % 64)); break;
        case 3: {
          const std::uint32_t value = kExtremes[random() % std::size(kExtremes)];
          // The value is written little-endian and clipped at the end: 0xFFFFFFF0 at the
          // second-last byte writes F0 then FF, and the rest is dropped.
          for (int b = 0; b < 4 && at + b < input.size(); ++b) input[at + b] = static_cast<char>(value >> (8 * b));
          break;
        }
        default: input[at] ^= static_cast<char>(1 << (random() % 8)); break;
      }
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

void RunAll(const Target& target, const std::vector<std::string>& seeds, int mutations) {
  for (const std::string& input : Mutations(seeds, mutations)) {
    target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

TEST(StorageFuzzSmoke, PropertySetReader) { RunAll(storage_fuzz::FuzzPropertySet, storage_fuzz::PropertySetSeeds(), 600); }

TEST(StorageFuzzSmoke, VariantReader) { RunAll(storage_fuzz::FuzzVariant, storage_fuzz::VariantSeeds(), 5000); }

TEST(StorageFuzzSmoke, CodeFileReader) { RunAll(storage_fuzz::FuzzCodeFile, storage_fuzz::CodeFileSeeds(), 1500); }

TEST(StorageFuzzSmoke, RecordTreeReader) { RunAll(storage_fuzz::FuzzRecords, storage_fuzz::RecordsSeeds(), 1500); }

TEST(StorageFuzzSmoke, WholeImport) { RunAll(storage_fuzz::FuzzImport, storage_fuzz::ImportSeeds(), 1500); }

}  // namespace
