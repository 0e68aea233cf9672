/*
 * Both figures come from the same query of the process's counters, divided down to MiB.
 */
#include "processmemory.h"

#include <windows.h>

#include <psapi.h>

namespace bench_kit {
namespace {

PROCESS_MEMORY_COUNTERS counters() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof(c);
  // A failed query yields zeroed counters, so both figures then read 0.
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof(c))) return PROCESS_MEMORY_COUNTERS{};
  return c;
}

constexpr double mib = 1024.0 * 1024.0;

}  // namespace

double ProcessMemory::peakMib() {
  return double(counters().PeakWorkingSetSize) / mib;
}

double ProcessMemory::residentMib() {
  return double(counters().WorkingSetSize) / mib;
}

}  // namespace bench_kit
