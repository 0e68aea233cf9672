// Cost of tsf_load_presets on a bank of 128 presets and 1,000 instrument zones; the game's own
// player makes synths on its audio thread, so this is time taken from a render.
#include <sonvek/tsf/tsf.h>
#include <sonvek_kit/hydrabuilder.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace sonvek_kit;

Hydra bank() {
  HydraBuilder b;
  SampleSpec s;
  s.data    = sine(441, 44100, 2000);
  s.loopEnd = 1900;
  int smp   = b.addSample(s);
  int zones = 0;
  for (int p = 0; p < 128; ++p) {
    int inst  = b.addInstrument("inst");
    int count = p < 104 ? 8 : 7;  // 104 * 8 + 24 * 7 = 1,000
    for (int z = 0; z < count; ++z, ++zones) {
      b.addZone(inst, smp,
                {range(43, z * 16, z * 16 + 15), range(44, 0, 127), gen(58, 60), gen(52, 0), gen(48, 10),
                 gen(54, 1), gen(34, -3986), gen(36, -1200), gen(37, 200), gen(38, -2400)});
    }
    b.addPresetZone(b.addPreset("preset", p, 0), inst);
  }
  return b.build();
}

void LoadPresets(benchmark::State& state) {
  Hydra h     = bank();
  tsf_hydra t = h.tables();
  for (auto _ : state) {
    auto* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
    if (!tsf_load_presets(f, &t, h.poolSize())) state.SkipWithError("load failed");
    tsf_close_keep_pool(f);
  }
}

}  // namespace

BENCHMARK(LoadPresets)->Unit(benchmark::kMicrosecond);
