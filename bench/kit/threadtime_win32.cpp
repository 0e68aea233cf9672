#include "threadtime.h"

#include <windows.h>

#include <cstdint>

namespace bench_kit {
namespace {

// A FILETIME holds 100 ns ticks in two 32-bit halves: 20,000,000 ticks give 2.0 seconds.
double seconds100ns(const FILETIME& f) {
  return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7;
}

}  // namespace

// Kernel and user time are reported apart, so the sum covers both.
double ThreadTime::seconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return seconds100ns(kernel) + seconds100ns(user);
}

}  // namespace bench_kit
