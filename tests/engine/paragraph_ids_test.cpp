// The paragraph ids an export action has met: each id answers true the
// first time only, in whatever order ids come.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Filter/ParagraphIds.h"

namespace {

TEST(ParagraphIdsMet, EachIdIsNewOnceInAnyOrder) {
  const std::vector<std::vector<std::int32_t>> orders = {
      {1, 2, 3, 3, 4},                   // rising, one repeat of the last
      {5, 9, 2, 9, 2, 7, 5, 1, 10, 7},   // below the highest, then repeats of both kinds
      {30, 20, 10, 0, -5, 10, -5, 40},   // falling, negative, then rising again
      {8, 8, 8},
  };
  for (const auto& order : orders) {
    ParagraphIds ids;
    std::set<std::int32_t> met;
    for (const std::int32_t id : order) {
      EXPECT_EQ(ids.Add(id), met.insert(id).second) << id;
    }
  }
}

}  // namespace
