// Pitch of a voice: key, root, tunings, sample rates, modulators and the modulation sources.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tsftest;

namespace {

// Plays preset index 0 for 8820 frames, 0.2 s at the default rate, and measures the left channel.
double playedHz(const Hydra& h, int key, float velocity = 1.0f, std::function<void(tsf*)> before = nullptr) {
  Synth f = load(h);
  if (before) before(f.get());
  tsf_note_on(f.get(), 0, key, velocity);
  return pitchOf(left(render(f.get(), 8820)));
}

std::vector<GenSpec> withEnvelope(std::vector<GenSpec> extra) {
  auto g = quickEnvelope();
  g.insert(g.end(), extra.begin(), extra.end());
  return g;
}

}  // namespace

TEST(TsfPitch, FollowsKeyRootAndTunings) {
  SampleSpec plain = loopedSine(), corrected = loopedSine(), unpitched = loopedSine(),
             slow           = loopedSine(22050);
  corrected.pitchCorrection = -30;
  // Above 127 is no MIDI key, so the sample has to behave as if its root were 60.
  unpitched.originalPitch   = 200;
  // Frequencies follow from the 441 Hz of the tone at its root. Scale tuning 50 at key 72 gives 12
  // * 50 = 600 cents, half an octave, hence the sqrt(2). Fine tune 150 counts as 99. The 22,050 Hz
  // sample runs at half speed in a 44,100 Hz output, so it sounds at 220.5 Hz.
  struct Case {
    const char* what;
    SampleSpec sample;
    std::vector<GenSpec> gens;
    int key;
    double hz;
  } cases[] = {
      {"at the root", plain, {}, 60, 441},
      {"an octave up", plain, {}, 72, 882},
      {"an octave down", plain, {}, 48, 220.5},
      {"scale tuning 50 halves the interval", plain, {gen(kScaleTuning, 50)}, 72, 441 * std::sqrt(2.0)},
      {"scale tuning 0 ignores the key", plain, {gen(kScaleTuning, 0)}, 90, 441},
      {"coarse tune", plain, {gen(kCoarseTune, -12)}, 60, 220.5},
      {"fine tune", plain, {gen(kFineTune, 50)}, 60, 441 * std::exp2(50 / 1200.0)},
      {"fine tune is clamped", plain, {gen(kFineTune, 150)}, 60, 441 * std::exp2(99 / 1200.0)},
      {"pitch correction", corrected, {}, 60, 441 * std::exp2(-30 / 1200.0)},
      {"overriding root key", plain, {gen(kOverridingRootKey, 48)}, 60, 882},
      {"original pitch above 127 counts as 60", unpitched, {}, 60, 441},
      {"a 22,050 Hz sample plays at its own rate", slow, {}, 60, 220.5},
  };
  for (const Case& c : cases) {
    Hydra h = singleZoneHydra(c.sample, withEnvelope(c.gens));
    EXPECT_NEAR(centsBetween(playedHz(h, c.key), c.hz), 0.0, 1.0) << c.what;
  }
}

TEST(TsfPitch, OutputRateScalesTheStepOfVoicesStartedAfterIt) {
  Hydra h = singleZoneHydra(loopedSine(), quickEnvelope());
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  tsf_set_output(f.get(), TSF_STEREO_INTERLEAVED, 22050, 0.0f);
  tsf_note_on(f.get(), 0, 72, 1.0f);
  // The first voice is released and the next 2205 frames are thrown away, so that only the voice
  // started after the rate change is left to measure.
  tsf_note_off(f.get(), 0, 60);
  render(f.get(), 2205);
  // The octave-up voice at 22,050 Hz output moves twice as far per frame: read at 44,100 it
  // shows up two octaves up.
  EXPECT_NEAR(centsBetween(pitchOf(left(render(f.get(), 8820)), 0), 441.0 * 4), 0.0, 1.0);

  Synth g = load(h);
  tsf_set_output(g.get(), TSF_STEREO_INTERLEAVED, 0, 0.0f);  // below 1: 44,100
  tsf_note_on(g.get(), 0, 60, 1.0f);
  EXPECT_NEAR(pitchOf(left(render(g.get(), 8820))), 441.0, 0.5);
}

TEST(TsfPitch, HonouredModulatorsAddToTheirGenerator) {
  // In a modulator source, bit 7 marks a MIDI controller and the low bits hold its number, here 1.
  const uint16_t kCc1 = 0x0081;
  struct Case {
    const char* what;
    // The fields in order are source, destination, amount, amount source and transform; those left
    // out are zero.
    std::vector<ModSpec> mods;
    int key;
    // The velocity case uses 64.2 / 127 so that rounding in the float cannot drop the value to 63:
    // it counts as 64, and 256 * 64 / 128 gives 128 cents. The key case works alike, 128 * 64 /
    // 128 = 64. The -250 case shows that a modulator's sum is not held to the range that limits
    // the generator to 99.
    float velocity;
    double cents;
  } cases[] = {
      {"no source counts as 1", {{0, kFineTune, 100}}, 60, 1.0f, 100},
      {"beyond the fine-tune range", {{0, kFineTune, -250}}, 60, 1.0f, -250},
      {"key source is key / 128", {{3, kFineTune, 128}}, 64, 1.0f, 64},
      {"velocity source is velocity / 128", {{2, kFineTune, 256}}, 60, 64.2f / 127, 128},
      {"controller sources are ignored", {{kCc1, kFineTune, 500}}, 60, 1.0f, 0},
      {"amount sources are ignored", {{0, kFineTune, 500, 2}}, 60, 1.0f, 0},
      {"transforms are ignored", {{0, kFineTune, 500, 0, 2}}, 60, 1.0f, 0},
  };
  for (const Case& c : cases) {
    Hydra h   = singleZoneHydra(loopedSine(), quickEnvelope(), {}, c.mods);
    double hz = playedHz(h, c.key, c.velocity);
    // The interval from the root is taken out first, so what remains is the modulator's share. For
    // key 64 the reference is 441 Hz raised by four semitones.
    EXPECT_NEAR(centsBetween(hz, 441.0 * std::exp2((c.key - 60) / 12.0)), c.cents, 1.0) << c.what;
  }
}

// A modulator with the same source and destination replaces the global one and does not add to it.
// Key 60 therefore moves by 100 cents and not 400, while the upper zone has no modulator of its
// own and keeps the global 300.
TEST(TsfPitch, AZoneModulatorReplacesTheSameGlobalOne) {
  HydraBuilder b;
  int s = b.addSample(loopedSine());
  int i = b.addInstrument("inst");
  b.addGlobalZone(i, {}, {{0, kFineTune, 300}});
  auto lo = quickEnvelope(), hi = quickEnvelope();
  lo.push_back(range(kKeyRange, 0, 60));
  hi.push_back(range(kKeyRange, 61, 127));
  b.addZone(i, s, lo, {{0, kFineTune, 100}});
  b.addZone(i, s, hi);
  b.addPresetZone(b.addPreset("p", 0, 0), i);
  Hydra h = b.build();
  EXPECT_NEAR(centsBetween(playedHz(h, 60), 441.0), 100.0, 1.0);
  EXPECT_NEAR(centsBetween(playedHz(h, 72), 882.0), 300.0, 1.0);
}

TEST(TsfPitch, VibratoAndModulationEnvelopeMoveThePitch) {
  // Vibrato of 100 cents at 8.176 Hz: the pitch swings about the note.
  Hydra vib = singleZoneHydra(loopedSine(), withEnvelope({gen(kVibLfoToPitch, 100), gen(kFreqVibLFO, 0)}));
  Synth f   = load(vib);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  auto out  = left(render(f.get(), 44100));
  double lo = 1e9, hi = 0;
  // Windows of 10 ms hold about four cycles of the tone, and some twelve of them fit in one swing
  // of 122 ms.
  for (size_t at = 0; at + 441 <= out.size(); at += 441) {
    double hz = zeroCrossingFrequency(out, 44100, at, at + 441);
    lo        = std::min(lo, hz);
    hi        = std::max(hi, hz);
  }
  // The limit is 80 and not 100 because a window averages the pitch over its length, which blunts
  // the extremes of the swing.
  EXPECT_LT(centsBetween(lo, 441.0), -80);
  EXPECT_GT(centsBetween(hi, 441.0), 80);

  // The modulation envelope at full sustain shifts by its whole amount.
  Hydra env =
      singleZoneHydra(loopedSine(), withEnvelope({gen(kModEnvToPitch, 1200), gen(kSustainModEnv, 0)}));
  // 1200 cents is an octave, so 441 Hz becomes 882. Sustain 0 means no drop from the envelope's
  // full level.
  EXPECT_NEAR(playedHz(env, 60), 882.0, 1.0);
  // A modulation LFO into pitch works the same way as vibrato.
  Hydra mod =
      singleZoneHydra(loopedSine(), withEnvelope({gen(kModLfoToPitch, 1200), gen(kDelayModLFO, 5000)}));
  EXPECT_NEAR(playedHz(mod, 60), 441.0, 1.0);  // still in its delay of 18 s
}
