#pragma once

#include <cstdint>

namespace bench_kit {

// The memory a benchmark reports: the resident set on Linux, the working set on Windows
// (processmemory_posix.cpp, processmemory_win32.cpp).
class ProcessMemory final {
 public:
  ProcessMemory() = delete;

  // The largest resident set of this process so far, in MiB.
  static double peakMib();
  // The resident set of this process now, in MiB.
  static double residentMib();
};

}  // namespace bench_kit
