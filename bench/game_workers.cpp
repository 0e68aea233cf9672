// The worker pool against a plain loop on the calling thread, for an empty body and a body of
// about a microsecond, over 257 to 100,000 elements. handOff: the cost of handing a job to 2 to 16
// workers and getting it back, an empty body over 257 elements with the worker count set.
#include "utils/workers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// About 1 µs of arithmetic the compiler cannot drop.
void busy(float& e) {
  float v = e;
  for (int i = 0; i < 250; ++i) v = v * 1.0000001f + 0.5f;
  benchmark::DoNotOptimize(v);
  e = v;
}

void empty(float& e) {
  benchmark::DoNotOptimize(e);
}

template <void (*Body)(float&)>
void pool(benchmark::State& state) {
  std::vector<float> data(size_t(state.range(0)), 1.0f);
  for (auto _ : state) Workers::parallelFor(data, Body);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["workers"] = double(Workers::lastTaskCount());
}

template <void (*Body)(float&)>
void inlineLoop(benchmark::State& state) {
  std::vector<float> data(size_t(state.range(0)), 1.0f);
  for (auto _ : state)
    for (auto& e : data) Body(e);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void handOff(benchmark::State& state) {
  std::vector<float> data(257, 1.0f);
  const auto workers = uint32_t(state.range(0));
  for (auto _ : state) Workers::parallelTasksOn(workers, data, empty);
  state.counters["workers"] = double(Workers::lastTaskCount());
}

#define SIZES Arg(257)->Arg(1000)->Arg(10000)->Arg(100000)
BENCHMARK(pool<empty>)->SIZES;
BENCHMARK(inlineLoop<empty>)->SIZES;
BENCHMARK(pool<busy>)->SIZES->UseRealTime();
BENCHMARK(inlineLoop<busy>)->SIZES;
BENCHMARK(handOff)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime();

}  // namespace
