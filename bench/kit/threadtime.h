#pragma once

namespace bench_kit {

// The processor time the calling thread has used, for figures set beside another program's
// processor time (threadtime_posix.cpp, threadtime_win32.cpp).
class ThreadTime final {
 public:
  ThreadTime() = delete;

  // Seconds of processor time of this thread so far, user and system.
  static double seconds();
};

}  // namespace bench_kit
