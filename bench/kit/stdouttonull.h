#pragma once

namespace bench_kit {

// Sends this process's standard output to the null device while it lives, so a benchmark keeps a
// path that writes its lines while the terminal shows only the figures (stdouttonull_posix.cpp,
// stdouttonull_win32.cpp: the descriptor calls and the null device's name differ).
class StdoutToNull {
 public:
  StdoutToNull();
  ~StdoutToNull();
  StdoutToNull(const StdoutToNull&)            = delete;
  StdoutToNull& operator=(const StdoutToNull&) = delete;

 private:
  int saved = -1;
};

}  // namespace bench_kit
