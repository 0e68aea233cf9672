/*
 * Checks that the processor count follows the calling thread's affinity mask, first with the mask
 * the test already has and then on threads confined to one or two of those processors.
 */
#include "utils/usablecpus.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

// What UsableCpus counts on a thread confined to the first `n` of the processors it may use.
uint32_t countConfinedTo(const std::vector<int>& cpus, size_t n) {
  uint32_t counted = 0;
  // Process id 0 means the calling thread, so narrowing the mask on a separate thread leaves the
  // test's own thread unchanged.
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
    counted = UsableCpus::count();
  });
  t.join();
  return counted;
}

}  // namespace

TEST(UsableCpus, CountsOnlyTheProcessorsTheAffinityMaskAllows) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(UsableCpus::count(), uint32_t(cpus.size()));
  for (size_t n : {size_t(1), size_t(2)}) {
    if (n > cpus.size()) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(countConfinedTo(cpus, n), uint32_t(n));
  }
}
