// The event loop's idle pass, the timer pass and the first build of the default font.
#include <Vantor/system/application.h>
#include <Vantor/system/applicationimpl.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/font.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/windowdriver.h>

#include <benchmark/benchmark.h>

#include "countingnew.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>


namespace Vantor {
// Gives the benchmarks the application's own Impl by reference, so they can run its timer pass and
// reset its default font directly.
struct ApplicationTestAccess {
  static Application::Impl& impl() { return Application::impl; }
};
}  // namespace Vantor

namespace {

void idlePassOneWindowNoTimers(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  vantor_kit::RecordingWindow w;
  vantor_kit::WindowDriver driver;
  driver.settle();
  // Read after the window exists and has settled, so their allocations are left out. The counter
  // is a total for the whole loop, not a figure per pass.
  const std::size_t before = allocationCount();
  for (auto _ : state) Vantor::Application::processEvents();
  state.counters["allocations"] = double(allocationCount() - before);
  state.counters["renders"]     = double(w.renders);
}
BENCHMARK(idlePassOneWindowNoTimers);

struct Sink {
  int n = 0;
  void hit() { ++n; }
};

void timerPassHundredTimers(benchmark::State& state) {
  // Declared before the timers, so it is destroyed after them: each timer is bound to its address.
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
  // kAvgIterations divides the total by the iterations: with the 50 even-numbered timers firing
  // once a pass, it reports 50.
  state.counters["fired"] = benchmark::Counter(double(sink.n), benchmark::Counter::kAvgIterations);
}
BENCHMARK(timerPassHundredTimers);

void firstDefaultFontBuild(benchmark::State& state) {
  auto& impl = Vantor::ApplicationTestAccess::impl();
  for (auto _ : state) {
    state.PauseTiming();
    // Puts back an empty font with the clock stopped, so each iteration measures a build; without
    // the reset, later iterations could just get the font already built.
    impl.fontDef = Vantor::Font();
    state.ResumeTiming();
    benchmark::DoNotOptimize(&Vantor::Application::defaultFont());
  }
}
BENCHMARK(firstDefaultFontBuild);

}  // namespace
