// Shared pieces of the synthesizer kit's tests: an owning handle, renders, the usual fixtures.
#pragma once

#include <sonvek/tsf/state.h>
#include <sonvek/tsf/tsf.h>
#include <sonvek/tsf/tsfdebug.h>
#include <sonvek_kit/hydrabuilder.h>
#include <sonvek_kit/signal.h>

#include <memory>
#include <vector>

namespace tsftest {

using namespace sonvek_kit;

// Generator numbers used by the fixtures.
enum : int {
  kModLfoToPitch         = 5,
  kVibLfoToPitch         = 6,
  kModEnvToPitch         = 7,
  kInitialFilterFc       = 8,
  kInitialFilterQ        = 9,
  kModLfoToVolume        = 13,
  kPan                   = 17,
  kDelayModLFO           = 21,
  kFreqModLFO            = 22,
  kDelayVibLFO           = 23,
  kFreqVibLFO            = 24,
  kDelayModEnv           = 25,
  kAttackModEnv          = 26,
  kHoldModEnv            = 27,
  kDecayModEnv           = 28,
  kSustainModEnv         = 29,
  kReleaseModEnv         = 30,
  kDelayVolEnv           = 33,
  kAttackVolEnv          = 34,
  kHoldVolEnv            = 35,
  kDecayVolEnv           = 36,
  kSustainVolEnv         = 37,
  kReleaseVolEnv         = 38,
  kKeynumToVolEnvHold    = 39,
  kKeynumToVolEnvDecay   = 40,
  kKeyRange              = 43,
  kVelRange              = 44,
  kInitialAttenuation    = 48,
  kStartLoopOffset       = 2,
  kEndLoopOffset         = 3,
  kStartLoopOffsetCoarse = 45,
  kEndLoopOffsetCoarse   = 50,
  kCoarseTune            = 51,
  kFineTune              = 52,
  kSampleModes           = 54,
  kScaleTuning           = 56,
  kExclusiveClass        = 57,
  kOverridingRootKey     = 58,
  kSampleID              = 53,
  kInstrument            = 41,
};

struct SynthCloser {
  void operator()(tsf* f) const { tsf_close(f); }
};
using Synth = std::unique_ptr<tsf, SynthCloser>;

inline Synth load(const Hydra& h) {
  return Synth(loadSynth(h));
}

// Frames of interleaved stereo (or mono in mono mode) rendered as floats.
inline std::vector<float> render(tsf* f, int frames, float gain = 1.0f) {
  int channels = f->output_mode == TSF_MONO ? 1 : 2;
  std::vector<float> out(size_t(frames) * size_t(channels));
  tsf_render_float(f, out.data(), frames, 0, gain);
  return out;
}

inline std::vector<float> left(const std::vector<float>& s) {
  return channelOf(s, 2, 0);
}
inline std::vector<float> right(const std::vector<float>& s) {
  return channelOf(s, 2, 1);
}

// A looping 441 Hz sine: 100 samples at 44,100 Hz hold exactly one period.
inline SampleSpec loopedSine(uint32_t rate = 44100, uint8_t root = 60) {
  SampleSpec s;
  s.name          = "sine";
  s.data          = sine(441.0 * rate / 44100.0, rate, 100);
  s.rate          = rate;
  s.originalPitch = root;
  s.loopStart     = 0;
  s.loopEnd       = 100;
  return s;
}

// A looping constant level, for envelope shapes.
inline SampleSpec loopedDc(float level = 0.5f) {
  SampleSpec s;
  s.name      = "dc";
  s.data      = std::vector<float>(200, level);
  s.loopStart = 10;
  s.loopEnd   = 190;
  return s;
}

// Envelope times short enough to measure levels right after the start.
inline std::vector<GenSpec> quickEnvelope() {
  return {gen(kDelayVolEnv, -32768), gen(kAttackVolEnv, -32768), gen(kSampleModes, 1)};
}

inline double pitchOf(const std::vector<float>& mono, size_t skip = 2205) {
  return zeroCrossingFrequency(mono, 44100, skip);
}

}  // namespace tsftest
