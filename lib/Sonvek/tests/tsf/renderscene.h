// A render that exercises every part of a voice, played the same way by the render reference test
// and by whoever writes that test's reference: what the kit rendered when the reference was made.
#pragma once

#include "tsftesting.h"

#include <cstddef>
#include <vector>

namespace tsftest {

// Frames of the scene kept for comparison: the start, the middle and the end of each part.
struct SceneWindow {
  int from, frames;
};
inline constexpr SceneWindow kSceneWindows[] = {{0, 256}, {9000, 256}, {14000, 256}};
inline constexpr int kSceneFrames            = 22000;

// Two instruments over one looping tone: a filtered one with both envelopes and both LFOs, and a
// plain one; keys struck and released, a channel pan and pitch wheel moved, voices ending in their
// release, all in uneven pieces. Stereo and then mono; the kept windows of both in order.
inline std::vector<float> renderScene() {
  HydraBuilder b;
  SampleSpec s;
  s.data         = sine(441, 44100, 4410);
  s.loopStart    = 100;
  s.loopEnd      = 4400;
  const int tone = b.addSample(s);
  const int busy = b.addInstrument("busy");
  b.addZone(
      busy, tone,
      {range(kKeyRange, 0, 63), gen(kSampleModes, 1), gen(kAttackVolEnv, -4000), gen(kDecayVolEnv, -2000),
       gen(kSustainVolEnv, 200), gen(kReleaseVolEnv, -3000), gen(kVibLfoToPitch, 50), gen(kFreqVibLFO, 1200),
       gen(kModLfoToVolume, 30), gen(kModLfoToPitch, 20), gen(kAttackModEnv, -5000), gen(kModEnvToPitch, 300),
       gen(kInitialFilterFc, 9000), gen(kInitialFilterQ, 60), gen(kFineTune, 13)});
  b.addZone(
      busy, tone,
      {range(kKeyRange, 64, 127), gen(kSampleModes, 1), gen(kAttackVolEnv, -2000), gen(kDecayVolEnv, -1000),
       gen(kSustainVolEnv, 100), gen(kReleaseVolEnv, -2400), gen(kPan, -200)});
  b.addPresetZone(b.addPreset("busy", 0, 0), busy);
  const Hydra h = b.build();

  std::vector<float> kept;
  for (int mode : {TSF_STEREO_INTERLEAVED, TSF_MONO}) {
    Synth f        = load(h);
    f->output_mode = mode;
    const int ch   = mode == TSF_MONO ? 1 : 2;
    std::vector<float> out(size_t(kSceneFrames) * size_t(ch));
    tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
    tsf_channel_set_pan(f.get(), 0, 0.3f);
    int at = 0, piece = 0;
    while (at < kSceneFrames) {
      switch (piece) {
        case 0:
          tsf_channel_note_on(f.get(), 0, 48, 0.9f);
          tsf_channel_note_on(f.get(), 0, 72, 0.6f);
          break;
        case 3:
          tsf_note_on(f.get(), 0, 55, 0.8f);
          break;
        case 5:
          tsf_channel_set_pitchwheel(f.get(), 0, 12000);
          break;
        case 7:
          tsf_channel_note_off(f.get(), 0, 72);
          tsf_channel_note_on(f.get(), 0, 79, 1.0f);
          break;
        case 9:
          tsf_channel_set_pan(f.get(), 0, 0.8f);
          break;
        case 12:
          tsf_channel_note_off(f.get(), 0, 48);
          tsf_note_off(f.get(), 0, 55);
          break;
        case 15:
          tsf_channel_note_off_all(f.get(), 0);
          break;
        default:
          break;
      }
      const int n = std::min(kSceneFrames - at, 333 + 517 * (piece % 3));
      tsf_render_float(f.get(), out.data() + size_t(at) * size_t(ch), n, 0, 1.0f);
      at += n;
      ++piece;
    }
    for (const SceneWindow& w : kSceneWindows)
      kept.insert(kept.end(), out.begin() + long(w.from) * ch, out.begin() + long(w.from + w.frames) * ch);
  }
  return kept;
}

}  // namespace tsftest
