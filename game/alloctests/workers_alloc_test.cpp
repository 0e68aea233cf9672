/*
 * Checks that parallelFor and parallelTasks allocate nothing once a first job has started the
 * pool, over job sizes from empty to 100000 items.
 */
#include "utils/workers.h"

#include <countingnew.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(WorkersAlloc, JobsAfterTheFirstAllocateNothing) {
  Workers::overrideConcurrency(16);
  std::vector<int> data(100000);
  std::atomic<long> sum{0};
  // The data is all zeros, so each visit adds exactly 1 to sum.
  auto body = [&sum](int& e) { sum.fetch_add(e + 1, std::memory_order_relaxed); };
  // The first job starts the pool.
  Workers::parallelFor(data, body);
  for (size_t n : {size_t(0), size_t(200), size_t(300), size_t(5000), data.size()}) {
    const size_t before = allocationCount();
    Workers::parallelFor(data.data(), n, body);
    Workers::parallelTasks(data.data(), n, body);
    EXPECT_EQ(allocationCount(), before) << n;
  }
  EXPECT_GT(sum.load(), 0);
  Workers::overrideConcurrency(0);
}

}  // namespace
