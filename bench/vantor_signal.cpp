/*
 * Measures the cost of emitting a signal: to four bound receivers, and to none as the floor to
 * compare with.
 */
#include <Vantor/system/vantorsignal.h>

#include <benchmark/benchmark.h>

namespace {

struct Sink {
  int total = 0;
  void add(int v) { total += v; }
};

void signalEmitFourSlots(benchmark::State& state) {
  Sink sinks[4];
  Vantor::Signal<void(int)> sig;
  for (auto& s : sinks) sig.bind(&s, &Sink::add);
  int v = 1;
  for (auto _ : state) {
    sig(v);
    // Passing the array here keeps the compiler from dropping the additions.
    benchmark::DoNotOptimize(sinks);
  }
  benchmark::DoNotOptimize(sinks[0].total);
}
BENCHMARK(signalEmitFourSlots);

void signalEmitNoSlots(benchmark::State& state) {
  Vantor::Signal<void(int)> sig;
  for (auto _ : state) {
    sig(1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(signalEmitNoSlots);

}  // namespace
