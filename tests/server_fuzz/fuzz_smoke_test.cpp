// The server's fuzz targets in every sanitizer build: each runs over its
// seeds and a fixed set of their mutations (bytes flipped, cut, repeated,
// lengths and flags set to extremes). A crash, a leak, a hang or a trap fails
// the test.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "server_fuzz.h"

namespace {

using Target = std::function<void(const std::uint8_t*, std::size_t)>;

std::vector<std::string> Mutations(const std::vector<std::string>& seeds, int count) {
  std::vector<std::string> inputs = seeds;
  std::mt19937 random(2026);
  static const std::uint16_t kExtremes[] = {0, 1, 31941, 31942, 31943, 0x7fff, 0xffff};
  for (int i = 0; i < count; ++i) {
    std::string input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
      switch (random() % 6) {
        case 0: input[at] = static_cast<char>(random()); break;
        case 1: input.resize(at); break;
        case 2: input.insert(at, input.substr(at, random() % 64)); break;
        case 3: {
          const std::uint16_t value = kExtremes[random() % std::size(kExtremes)];
          for (int b = 0; b < 2 && at + b < input.size(); ++b) input[at + b] = static_cast<char>(value >> (8 * b));
          break;
        }
        case 4: input[at] = static_cast<char>(1 << (random() % 4)); break;
        default: input[at] ^= static_cast<char>(1 << (random() % 8)); break;
      }
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

void RunAll(const Target& target, const std::vector<std::string>& seeds, int mutations) {
  // The server's traces would fill the test's output many times over.
  std::ostringstream quiet;
  std::streambuf* const previous = std::cerr.rdbuf(quiet.rdbuf());
  for (const std::string& input : Mutations(seeds, mutations)) {
    target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    quiet.str("");
  }
  std::cerr.rdbuf(previous);
}

TEST(ServerFuzzSmoke, Session) { RunAll(server_fuzz::FuzzSession, server_fuzz::SessionSeeds(), 300); }

TEST(ServerFuzzSmoke, Blocks) { RunAll(server_fuzz::FuzzBlocks, server_fuzz::BlockSeeds(), 300); }

TEST(ServerFuzzSmoke, Inflate) { RunAll(server_fuzz::FuzzInflate, server_fuzz::InflateSeeds(), 300); }

TEST(ServerFuzzSmoke, Commands) { RunAll(server_fuzz::FuzzCommands, server_fuzz::CommandSeeds(), 300); }

TEST(ServerFuzzSmoke, Job) { RunAll(server_fuzz::FuzzJob, server_fuzz::JobSeeds(), 300); }

}  // namespace
