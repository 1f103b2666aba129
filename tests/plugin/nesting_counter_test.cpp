// The nesting counter kept around host text updates.
#include <gtest/gtest.h>

#include "QAPI/TextChangeCounter.h"

namespace {

TEST(NestingCounter, LeavingCountsDownAndTheLastLevelEndsTheActiveState) {
  NestingCounter counter;
  EXPECT_EQ(counter.Leave(), 0u);  // nothing to leave: nothing changes
  EXPECT_FALSE(counter.IsActive());
  counter.Enter();
  counter.Enter();
  EXPECT_TRUE(counter.IsActive());
  EXPECT_EQ(counter.Leave(), 1u);
  EXPECT_TRUE(counter.IsActive());
  EXPECT_EQ(counter.Leave(), 0u);
  EXPECT_FALSE(counter.IsActive());
  EXPECT_EQ(counter.Leave(), 0u);
  EXPECT_EQ(counter.Depth(), 0u);
}

}  // namespace
