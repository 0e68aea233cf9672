#include "stdouttonull.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

namespace bench_kit {

// The C runtime's descriptors over Windows handles: descriptor 1 is what printf and std::cout
// write through, and "NUL" is the null device.
StdoutToNull::StdoutToNull() {
  std::cout.flush();
  std::fflush(stdout);
  saved          = ::_dup(1);
  const int null = ::_open("NUL", _O_WRONLY);
  ::_dup2(null, 1);
  ::_close(null);
}

StdoutToNull::~StdoutToNull() {
  std::cout.flush();
  std::fflush(stdout);
  ::_dup2(saved, 1);
  ::_close(saved);
}

}  // namespace bench_kit
