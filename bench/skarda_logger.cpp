// Cost of a log call: suppressed by the level (a comparison only) and delivered into a no-op sink.
// Heap allocations per call are counted; both paths must show none.
#include <skarda/logger.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};

// Out of line, so the optimiser never pairs an inlined malloc with a delete it cannot see through.
[[gnu::noinline]] void* counted_allocate(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void counted_free(void* p) noexcept {
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return counted_allocate(n);
}
void* operator new[](std::size_t n) {
  return counted_allocate(n);
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}

namespace {
void BM_LogSuppressed(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::INFO,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i                    = 0;
  const std::size_t before = allocations.load();
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  state.counters["allocs/call"] = double(allocations.load() - before) / double(state.iterations());
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogSuppressed);

void BM_LogDelivered(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::TRACE,
                      [](skarda::LogLevel, const char*, const char* m) { benchmark::DoNotOptimize(m); });
  int i                    = 0;
  const std::size_t before = allocations.load();
  for (auto _ : state)
    skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "Parsing node name='%s' offset=%x", "A.TGA", ++i);
  state.counters["allocs/call"] = double(allocations.load() - before) / double(state.iterations());
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}
BENCHMARK(BM_LogDelivered);
}  // namespace
