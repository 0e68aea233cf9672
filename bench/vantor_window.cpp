// The event loop's idle pass, the timer pass and the first build of the default font.
#include <Vantor/system/application.h>
#include <Vantor/system/applicationimpl.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/font.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/x11driver.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<std::size_t> allocations{0};

[[gnu::noinline]] void* allocate(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void release(void* p) noexcept {
  std::free(p);
}
}  // namespace

// Counts the program's heap allocations, so the idle pass can show that it makes none.
void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

namespace Vantor {
struct ApplicationTestAccess {
  static Application::Impl& impl() { return Application::impl; }
};
}  // namespace Vantor

namespace {

void idlePassOneWindowNoTimers(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) {
    state.SkipWithError("no X display");
    return;
  }
  vantor_kit::RecordingWindow w;
  vantor_kit::X11Driver driver;
  driver.settle();
  const std::size_t before = allocations.load();
  for (auto _ : state) Vantor::Application::processEvents();
  state.counters["allocations"] = double(allocations.load() - before);
  state.counters["renders"]     = double(w.renders);
}
BENCHMARK(idlePassOneWindowNoTimers);

struct Sink {
  int n = 0;
  void hit() { ++n; }
};

void timerPassHundredTimers(benchmark::State& state) {
  Sink sink;
  std::vector<std::unique_ptr<Vantor::Timer>> timers;
  for (int i = 0; i < 100; ++i) {
    timers.push_back(std::make_unique<Vantor::Timer>());
    timers.back()->timeout.bind(&sink, &Sink::hit);
    // Half fire on every pass, half wait for an interval that never comes.
    timers.back()->start(i % 2 == 0 ? 0 : 1000000);
  }
  auto& impl = Vantor::ApplicationTestAccess::impl();
  for (auto _ : state) benchmark::DoNotOptimize(impl.onTimer());
  state.counters["fired"] = benchmark::Counter(double(sink.n), benchmark::Counter::kAvgIterations);
}
BENCHMARK(timerPassHundredTimers);

void firstDefaultFontBuild(benchmark::State& state) {
  auto& impl = Vantor::ApplicationTestAccess::impl();
  for (auto _ : state) {
    state.PauseTiming();
    impl.fontDef = Vantor::Font();
    state.ResumeTiming();
    benchmark::DoNotOptimize(&Vantor::Application::defaultFont());
  }
}
BENCHMARK(firstDefaultFontBuild);

}  // namespace
