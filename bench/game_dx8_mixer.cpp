// The music mixer on the audio thread: one render call of 1,024 frames (23 ms of sound) with 16
// instruments sounding at once, each under a volume curve, in steady state. Its real-time factor and
// its allocations per call say whether a theme can drop out. FluidSynth renders the same notes from
// the same collection written as a SoundFont file as the peer figure, interpolating linearly as the
// kit does.
#include <countingnew.h>
#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/sf2file.h>

#include "musicplayer/mixer.h"

#include <game_kit/dx8/dx8fixtures.h>
#include <game_kit/dx8/handmusic.h>

#include <bench_kit/processfiles.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kInstruments = 16;
constexpr size_t kFrames      = 1024;
constexpr uint64_t kPatternMs = 2000;

// One pattern of 16 instruments, each holding its own key for almost the whole pattern under a
// volume curve that rises over the first half and falls over the second, so that every call both
// sums 16 voices and evaluates curves.
game_kit::HandPattern sixteenVoices() {
  game_kit::HandPattern p;
  p.length = kPatternMs;
  p.instruments.assign(kInstruments, game_kit::HandInstrument{});
  for (size_t i = 0; i < kInstruments; ++i) {
    p.notes.push_back({0, kPatternMs - 50, uint8_t(48 + i * 2), i});
    game_kit::HandCurve up, down;
    up.at = 0, up.duration = kPatternMs / 2, up.startV = 0.2f, up.endV = 1.0f, up.inst = i;
    down.at = kPatternMs / 2, down.duration = kPatternMs / 2, down.startV = 1.0f, down.endV = 0.2f,
    down.inst = i;
    p.curves.push_back(up);
    p.curves.push_back(down);
  }
  return p;
}

void MixerMix1024(benchmark::State& state) {
  game_kit::HandMusic hand({sixteenVoices()});
  Dx8::Mixer mixer;
  mixer.setMusic(hand.music);
  std::vector<int16_t> out(kFrames * 2);
  // Past the first pattern, so instances, tickets and buffers are at their steady size.
  for (int i = 0; i < 200; ++i) mixer.mix(out.data(), kFrames);

  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    mixer.mix(out.data(), kFrames);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(out.data());
  }
  // A silent mix would make every figure meaningless.
  bool sounding = false;
  for (int16_t s : out) sounding |= s != 0;
  if (!sounding) state.SkipWithError("the mixer rendered silence");
  state.counters["realtime_x"] =
      benchmark::Counter(double(kFrames) / double(Dx8::Mixer::kRate), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["allocs_per_call"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

// The same 16 keys of the same collection through FluidSynth, one pattern's worth per iteration
// (the file load included, which the render of two seconds dwarfs).
void FluidSynthPeer(benchmark::State& state) {
  if (!sonvek_kit::fluidAvailable()) {
    state.SkipWithError("FluidSynth is not installed");
    return;
  }
  const auto dls         = game_kit::sineCollection();
  const std::string path = bench_kit::ProcessFiles::scratchPath("game_dx8_mixer_peer.sf2");
  if (!sonvek_kit::writeFile(path, sonvek_kit::writeSf2(game_kit::toKitHydra(dls->shData->hydra)))) {
    state.SkipWithError("cannot write the SoundFont file");
    return;
  }
  const int frames = int(kPatternMs * Dx8::Mixer::kRate / 1000);
  const int offAt  = int((kPatternMs - 50) * Dx8::Mixer::kRate / 1000);
  std::vector<sonvek_kit::FluidEvent> events;
  for (size_t i = 0; i < kInstruments; ++i)
    events.push_back({0, sonvek_kit::FluidEvent::NoteOn, int(48 + i * 2), 100});
  for (size_t i = 0; i < kInstruments; ++i)
    events.push_back({offAt, sonvek_kit::FluidEvent::NoteOff, int(48 + i * 2), 0});
  for (auto _ : state) {
    std::vector<float> out =
        sonvek_kit::fluidRender(path, 0, 0, events, frames, sonvek_kit::FluidInterpolation::Linear);
    if (out.empty()) {
      state.SkipWithError("FluidSynth rendered nothing");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(double(frames) / double(Dx8::Mixer::kRate), benchmark::Counter::kIsIterationInvariantRate);
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(MixerMix1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(FluidSynthPeer)->Unit(benchmark::kMillisecond);
