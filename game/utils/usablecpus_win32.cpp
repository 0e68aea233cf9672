#include "utils/usablecpus.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

uint32_t UsableCpus::count() {
  DWORD_PTR process = 0, system = 0;
  // The mask covers the process's processor group, at most 64 processors.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
    return uint32_t(std::popcount(uint64_t(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}
