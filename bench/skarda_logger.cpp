// Cost of a log call: suppressed by the level (a comparison only) and delivered into a no-op sink.
#include <skarda/logger.h>

#include <benchmark/benchmark.h>

namespace {
void BM_LogSuppressed(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::INFO,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i = 0;
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogSuppressed);

void BM_LogDelivered(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::TRACE,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i = 0;
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogDelivered);
}  // namespace
