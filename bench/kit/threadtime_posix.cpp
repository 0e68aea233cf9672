/*
 * Reads the calling thread's CPU clock; 2 s and 500,000,000 ns give 2.5.
 */
#include "threadtime.h"

#include <time.h>

namespace bench_kit {

double ThreadTime::seconds() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace bench_kit
