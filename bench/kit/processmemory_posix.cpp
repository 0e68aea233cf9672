/*
 * Takes the peak from getrusage and the current size from procfs, both scaled to MiB.
 */
#include "processmemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace bench_kit {
namespace {

// getrusage gives KiB on Linux.
double peakOf(int who) {
  rusage use{};
  return getrusage(who, &use) == 0 ? double(use.ru_maxrss) / 1024.0 : 0.0;
}

}  // namespace

double ProcessMemory::peakMib() {
  return peakOf(RUSAGE_SELF);
}

double ProcessMemory::residentMib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second field of statm counts pages: 2,560 pages of 4,096 bytes give 10 MiB.
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace bench_kit
