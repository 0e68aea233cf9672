// The worker pool against a plain loop on the calling thread, for an empty body and a body of
// about a microsecond, over 257 to 100,000 elements.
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

#define SIZES Arg(257)->Arg(1000)->Arg(10000)->Arg(100000)
BENCHMARK(pool<empty>)->SIZES;
BENCHMARK(inlineLoop<empty>)->SIZES;
BENCHMARK(pool<busy>)->SIZES->UseRealTime();
BENCHMARK(inlineLoop<busy>)->SIZES;

}  // namespace
