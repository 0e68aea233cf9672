#include "utils/usablecpus.h"

#include <sched.h>

#include <algorithm>
#include <thread>

uint32_t UsableCpus::count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return uint32_t(n);
  }
  // A mask larger than the fixed set (over 1024 processors) fails the call: the machine's count.
  return std::max(1u, std::thread::hardware_concurrency());
}
