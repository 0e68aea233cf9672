// Rendering cost of the synthesizer kit: 64 sustained voices with both envelopes, vibrato and,
// on half of them, the filter, in 512-frame blocks at 44,100 Hz.
#include <sonvek/tsf/tsf.h>
#include <sonvek_kit/hydrabuilder.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace sonvek_kit;

constexpr int kVoices = 64;
constexpr int kFrames = 512;

Hydra voicesHydra() {
  HydraBuilder b;
  SampleSpec s;
  s.data      = sine(441, 44100, 4410);
  // At 441 Hz and 44,100 frames per second a period is 100 frames, so the loop from 100 to 4,400
  // holds 43 whole periods and joins without a jump.
  s.loopStart = 100;
  s.loopEnd   = 4400;
  int smp     = b.addSample(s);
  std::vector<GenSpec> common{gen(54, 1),     gen(34, -6000), gen(36, -1200), gen(37, 100), gen(26, -4000),
                              gen(28, -2000), gen(29, 300),   gen(7, 50),     gen(6, 30),   gen(24, -500)};
  int plain = b.addInstrument("plain");
  b.addZone(plain, smp, common);
  int filtered = b.addInstrument("filtered");
  // A copy of the shared settings with three more, so the two instruments differ in nothing but
  // these.
  auto f       = common;
  f.push_back(gen(8, 9000));
  f.push_back(gen(9, 60));
  f.push_back(gen(11, 1200));
  b.addZone(filtered, smp, f);
  b.addPresetZone(b.addPreset("plain", 0, 0), plain);
  b.addPresetZone(b.addPreset("filtered", 1, 0), filtered);
  return b.build();
}

void run(benchmark::State& state, int mode, bool shorts) {
  Hydra h = voicesHydra();
  tsf* f  = loadSynth(h);
  if (!f) {
    state.SkipWithError("load failed");
    return;
  }
  f->output_mode = mode;
  // Alternates the two presets, giving 32 voices each, on keys 30 to 93. No key is struck twice,
  // so every note keeps a voice of its own.
  for (int v = 0; v < kVoices; ++v) tsf_note_on(f, v % 2, 30 + v, 0.8f);
  // Sized for two channels; the mono mode fills just the first half.
  std::vector<float> out(2 * kFrames);
  std::vector<short> out16(2 * kFrames);
  for (auto _ : state) {
    if (shorts)
      tsf_render_short(f, out16.data(), kFrames, 0, 1.0f);
    else
      tsf_render_float(f, out.data(), kFrames, 0, 1.0f);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(out16.data());
  }
  // Checked after the loop, because voices that had ended would leave less work and make the
  // figures look too good.
  if (tsf_active_voice_count(f) != kVoices) state.SkipWithError("voices ended during the run");
  state.counters["realtime_x"] =
      benchmark::Counter(double(kFrames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
  // Inverted, the rate becomes time per unit: one iteration covers 512 * 64 = 32,768 voice frames.
  state.counters["s_per_voice_frame"] = benchmark::Counter(
      double(kFrames) * kVoices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  tsf_close(f);
}

void StereoFloat(benchmark::State& s) {
  run(s, TSF_STEREO_INTERLEAVED, false);
}
void MonoFloat(benchmark::State& s) {
  run(s, TSF_MONO, false);
}
void StereoShort(benchmark::State& s) {
  run(s, TSF_STEREO_INTERLEAVED, true);
}

}  // namespace

BENCHMARK(StereoFloat);
BENCHMARK(MonoFloat);
BENCHMARK(StereoShort);
