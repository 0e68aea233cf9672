// Reading an ini file of about 2,000 lines, and the typed lookups the settings make every tick.
#include "utils/inifile.h"

#include <game_kit/initexts.h>

#include <benchmark/benchmark.h>

namespace {

// 100 sections of 19 entries and their headers: 2,000 lines.
const std::string kText = game_kit::largeIni(100, 19);

void parse(benchmark::State& state) {
  for (auto _ : state) {
    IniFile ini = IniFile::fromText(kText);
    benchmark::DoNotOptimize(ini);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kText.size()));
}
BENCHMARK(parse);

// A section in the middle of the file, looked up in another letter case as the settings do.
void getS(benchmark::State& state) {
  IniFile ini = IniFile::fromText(kText);
  for (auto _ : state) benchmark::DoNotOptimize(ini.getS("SECTION50", "KEY10"));
}
BENCHMARK(getS);

void getI(benchmark::State& state) {
  IniFile ini = IniFile::fromText(kText);
  for (auto _ : state) benchmark::DoNotOptimize(ini.getI("section50", "key10", -1));
}
BENCHMARK(getI);

void getIMissing(benchmark::State& state) {
  IniFile ini = IniFile::fromText(kText);
  for (auto _ : state) benchmark::DoNotOptimize(ini.getI("SECTION99", "absent", -1));
}
BENCHMARK(getIMissing);

}  // namespace
