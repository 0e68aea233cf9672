#include <Vantor/utility/log.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The log writes and flushes every line to stdout; the benchmark keeps that whole path but sends
// the lines to /dev/null so the terminal only shows the figures.
class StdoutToNull {
 public:
  StdoutToNull() {
    std::cout.flush();
    std::fflush(stdout);
    saved          = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~StdoutToNull() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }

 private:
  int saved = -1;
};

void LogInfoFiveMixedArguments(benchmark::State& state) {
  Vantor::Log::setOutputCallback({});
  const std::string name = "Khorinis";
  int value              = 0;
  float f                = 2.5f;
  StdoutToNull redirect;
  for (auto _ : state) {
    Vantor::Log::i(name, int32_t(-42), f, static_cast<const void*>(&value), '!');
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LogInfoFiveMixedArguments);

}  // namespace
