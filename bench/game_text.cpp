// Building string_frm<64> texts from five mixed arguments: a short one that stays inline and a long
// one that moves to the heap.
#include "utils/string_frm.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

void inlineText(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    const string_frm<64> t("Position: ", n++, "/", 2.5f, uint32_t(7));
    benchmark::DoNotOptimize(t.c_str());
  }
}
BENCHMARK(inlineText);

void heapText(benchmark::State& state) {
  const std::string name(60, 'n');
  int n = 0;
  for (auto _ : state) {
    const string_frm<64> t(name, ": ", n++, " at ", 123456.75f);
    benchmark::DoNotOptimize(t.c_str());
  }
}
BENCHMARK(heapText);

}  // namespace
