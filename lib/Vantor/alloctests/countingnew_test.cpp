#include "countingnew.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The counter itself must see allocations, or every "allocates nothing" test passes vacuously.
TEST(CountingNew, SeesEveryAllocation) {
  auto before = allocationCount();
  auto p      = std::make_unique<int>(1);
  auto q      = std::make_unique<int[]>(3);
  EXPECT_EQ(allocationCount() - before, 2u);

  before  = allocationCount();
  void* m = std::malloc(8);
  m       = std::realloc(m, 64);
  void* c = std::calloc(2, 8);
  EXPECT_EQ(allocationCount() - before, 3u);
  std::free(m);
  std::free(c);
}
