#include <Vantor/utility/log.h>

#include <bench_kit/stdouttonull.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The log writes and flushes every line to stdout; the benchmark keeps that whole path but sends
// the lines to the null device so the terminal only shows the figures.
using bench_kit::StdoutToNull;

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
