// The synthesizer kit against FluidSynth on the same SoundFont, both interpolating linearly, both
// loading the font and rendering two seconds of channel 0 at 44,100 Hz per iteration: held notes
// (32 keys struck at once and held), and a played sequence (a key struck every 1/16 s, each held
// half a second and then released). The instrument has both envelopes, vibrato, a loop, and the
// filter on its lower keys.
#include <sonvek/tsf/tsf.h>
#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/hydrabuilder.h>
#include <sonvek_kit/sf2file.h>

#include <bench_kit/processfiles.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace sonvek_kit;

constexpr int kRate   = 44100;
constexpr int kFrames = 2 * kRate;

const Hydra& font() {
  static const Hydra h = [] {
    HydraBuilder b;
    SampleSpec s;
    s.data        = sine(441, kRate, 4410);
    s.loopStart   = 100;
    s.loopEnd     = 4400;
    const int smp = b.addSample(s);
    std::vector<GenSpec> common{gen(54, 1),     gen(34, -6000), gen(36, -1200), gen(37, 100), gen(38, -1200),
                                gen(26, -4000), gen(28, -2000), gen(29, 300),   gen(6, 30),   gen(24, -500)};
    const int ins = b.addInstrument("voices");
    auto low      = common;
    low.insert(low.begin(), range(43, 0, 59));
    low.push_back(gen(8, 9000));
    low.push_back(gen(9, 60));
    auto high = common;
    high.insert(high.begin(), range(43, 60, 127));
    b.addZone(ins, smp, low);
    b.addZone(ins, smp, high);
    b.addPresetZone(b.addPreset("voices", 0, 0), ins);
    return b.build();
  }();
  return h;
}

std::vector<FluidEvent> heldNotes() {
  std::vector<FluidEvent> e;
  for (int k = 0; k < 32; ++k) e.push_back({0, FluidEvent::NoteOn, 40 + k, 100});
  return e;
}

std::vector<FluidEvent> playedSequence() {
  std::vector<FluidEvent> e;
  const int step = kRate / 16, hold = kRate / 2;
  for (int at = 0, n = 0; at < kFrames; at += step, ++n) {
    const int key = 40 + (n * 7) % 40;
    e.push_back({at, FluidEvent::NoteOn, key, 70 + (n * 13) % 57});
    if (at + hold < kFrames) e.push_back({at + hold, FluidEvent::NoteOff, key, 0});
  }
  std::stable_sort(e.begin(), e.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
  return e;
}

const std::vector<FluidEvent>& eventsOf(const benchmark::State& state) {
  static const std::vector<FluidEvent> held = heldNotes(), played = playedSequence();
  return state.range(0) ? played : held;
}

// The kit driven exactly as the FluidSynth runner drives FluidSynth: load, select, then render the
// stretches between events.
std::vector<float> kitRender(const std::vector<FluidEvent>& events) {
  tsf* f = loadSynth(font());
  if (!f) return {};
  tsf_channel_set_bank_preset(f, 0, 0, 0);
  std::vector<float> out(size_t(kFrames) * 2, 0.0f);
  int at      = 0;
  size_t next = 0;
  while (at < kFrames) {
    while (next < events.size() && events[next].frame <= at) {
      const FluidEvent& e = events[next++];
      if (e.kind == FluidEvent::NoteOn) tsf_channel_note_on(f, 0, e.key, float(e.value) / 127.0f);
      if (e.kind == FluidEvent::NoteOff) tsf_channel_note_off(f, 0, e.key);
    }
    const int until =
        next < events.size() ? std::min(kFrames, std::max(at + 1, events[next].frame)) : kFrames;
    tsf_render_float(f, out.data() + 2 * size_t(at), until - at, 0, 1.0f);
    at = until;
  }
  tsf_close(f);
  return out;
}

void Kit(benchmark::State& state) {
  const auto& events = eventsOf(state);
  for (auto _ : state) {
    std::vector<float> out = kitRender(events);
    if (out.empty()) {
      state.SkipWithError("the kit did not load the font");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void FluidSynthLinear(benchmark::State& state) {
  if (!fluidAvailable()) {
    state.SkipWithError("FluidSynth is not installed");
    return;
  }
  const std::string path = bench_kit::ProcessFiles::scratchPath("sonvek_tsf_vs_fluid.sf2");
  if (!writeFile(path, writeSf2(font()))) {
    state.SkipWithError("cannot write the SoundFont file");
    return;
  }
  const auto& events = eventsOf(state);
  for (auto _ : state) {
    std::vector<float> out = fluidRender(path, 0, 0, events, kFrames, FluidInterpolation::Linear);
    if (out.empty()) {
      state.SkipWithError("FluidSynth rendered nothing");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
  std::remove(path.c_str());
}

}  // namespace

// Argument 0: held notes, 1: the played sequence.
BENCHMARK(Kit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FluidSynthLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
