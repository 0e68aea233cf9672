// Cost of a log call: suppressed by the level (a comparison only) and delivered into a no-op sink.
// Heap allocationCount() per call are counted; both paths must show none.
#include <skarda/logger.h>

#include <benchmark/benchmark.h>

#include "countingnew.h"

#include <atomic>
#include <cstdlib>
#include <new>


namespace {
void BM_LogSuppressed(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::INFO,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i                    = 0;
  const std::size_t before = allocationCount();
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  state.counters["allocs/call"] = double(allocationCount() - before) / double(state.iterations());
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogSuppressed);

void BM_LogDelivered(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::TRACE,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i                    = 0;
  const std::size_t before = allocationCount();
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  state.counters["allocs/call"] = double(allocationCount() - before) / double(state.iterations());
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogDelivered);
}  // namespace
