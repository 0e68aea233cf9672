#include "countingnew.h"

#include <gtest/gtest.h>

#include <memory>

// The counter itself must see allocations, or every "allocates nothing" test passes vacuously.
TEST(CountingNew, SeesEveryAllocation) {
  auto before = allocationCount();
  auto p      = std::make_unique<int>(1);
  auto q      = std::make_unique<int[]>(3);
  EXPECT_EQ(allocationCount() - before, 2u);
}
