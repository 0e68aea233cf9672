#pragma once

#include <cstdint>

// How many processors this process may run on. std::thread::hardware_concurrency() counts the
// machine's, also when the process is confined to fewer (a container's CPU set, an affinity mask):
// a pool sized by it then wakes more threads than can run, and its callers spin waiting for them.
// usablecpus_posix.cpp, usablecpus_win32.cpp.
class UsableCpus {
 public:
  UsableCpus() = delete;

  // At least 1.
  static uint32_t count();
};
