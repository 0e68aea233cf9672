/*
 * Points standard output at the null device and keeps a duplicate of the old descriptor to put
 * back.
 */
#include "stdouttonull.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace bench_kit {

StdoutToNull::StdoutToNull() {
  std::cout.flush();
  std::fflush(stdout);
  saved          = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
}

StdoutToNull::~StdoutToNull() {
  // Text still buffered must go out before the restore, or it would reach the terminal.
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

}  // namespace bench_kit
