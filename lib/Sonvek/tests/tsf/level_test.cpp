// Loudness of a voice: attenuation, velocity, pan, gains and the volume envelope.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tsftest;

namespace {

// The extra generators go after the envelope's, and of two generators with the same operator the
// later one wins, so a test can also override part of the envelope here.
std::vector<GenSpec> withEnvelope(std::vector<GenSpec> extra) {
  auto g = quickEnvelope();
  g.insert(g.end(), extra.begin(), extra.end());
  return g;
}

// Level of a steady voice, left channel, after the attack.
double steadyLevel(const Hydra& h, float velocity = 1.0f, std::function<void(tsf*)> before = nullptr) {
  Synth f = load(h);
  // The hook runs before the note starts, so the gains it sets hold from the voice's first frame.
  if (before) before(f.get());
  tsf_note_on(f.get(), 0, 60, velocity);
  return peak(left(render(f.get(), 2205)), 441);
}

// Converts an amplitude ratio, not a power ratio: 0.5 gives about -6 dB. A ratio of 0 gives minus
// infinity.
double db(double ratio) {
  return 20 * std::log10(ratio);
}

}  // namespace

TEST(TsfLevel, AttenuationVelocityAndGainsScaleTheAmplitude) {
  Hydra plain = singleZoneHydra(loopedDc(), withEnvelope({}));
  // Levels are compared with this plain voice, so factors common to both, such as the centre pan,
  // cancel out.
  double full = steadyLevel(plain);
  struct Case {
    const char* what;
    std::vector<GenSpec> gens;
    float velocity;
    std::function<void(tsf*)> before;
    // Expected level relative to the plain voice. Attenuation in centibels gives 10^(-cB / 200),
    // so 60 gives 0.501. Velocity counts squared: 64 of 127 gives 0.254.
    double ratio;
  } cases[] = {
      {"60 cB", {gen(kInitialAttenuation, 60)}, 1.0f, nullptr, std::pow(10.0, -0.3)},
      {"attenuation is clamped to 1440 cB",
       {gen(kInitialAttenuation, 3000)},
       1.0f,
       nullptr,
       std::pow(10.0, -7.2)},
      {"velocity 64", {}, 64.2f / 127, nullptr, std::pow(64.0 / 127, 2)},
      {"velocity above 1 counts as 127", {}, 3.0f, nullptr, 1.0},
      {"global gain in dB",
       {},
       1.0f,
       [](tsf* f) { tsf_set_output(f, TSF_STEREO_INTERLEAVED, 44100, -6.0f); },
       std::pow(10.0, -6.0 / 20)},
      {"linear global gain replaces it",
       {},
       1.0f,
       [](tsf* f) {
         // The -6 dB are set first on purpose: if the two gains multiplied, the result would be
         // about 0.125 instead of 0.25.
         tsf_set_output(f, TSF_STEREO_INTERLEAVED, 44100, -6.0f);
         tsf_set_volume(f, 0.25f);
       },
       0.25},
  };
  for (const Case& c : cases) {
    double level = steadyLevel(singleZoneHydra(loopedDc(), withEnvelope(c.gens)), c.velocity, c.before);
    // The tolerance scales with the expected ratio. With a fixed 1e-3, the 1440 cB case, about
    // 6e-8, would pass even for silence.
    EXPECT_NEAR(level / full, c.ratio, c.ratio * 1e-3) << c.what;
  }
}

TEST(TsfLevel, GlobalGainReachesSoundingVoices) {
  Synth f = load(singleZoneHydra(loopedDc(), withEnvelope({})));
  tsf_note_on(f.get(), 0, 60, 1.0f);
  double full = peak(left(render(f.get(), 2205)), 441);
  tsf_set_volume(f.get(), 0.5f);
  // The peak includes the first frame after the change, so the gain must apply at once; a gradual
  // fade would leave a higher peak.
  EXPECT_NEAR(peak(left(render(f.get(), 64))), full * 0.5, 1e-5);
}

TEST(TsfLevel, ZonePanCombinesWithChannelPan) {
  struct Case {
    int zonePan;
    float channelPan;
    // The zone pan in thousandths is added to the channel pan and the sum is clamped to 0..1. So
    // 250 with 0.25 gives 0.5, the centre, and -250 with 0.0 gives -0.25, clamped to hard left.
    double leftShare;  // left / (left + right) in power
  } cases[] = {{-500, 0.5f, 1.0}, {500, 0.5f, 0.0}, {0, 0.5f, 0.5}, {250, 0.25f, 0.5}, {-250, 0.0f, 1.0}};
  for (auto c : cases) {
    Synth f = load(singleZoneHydra(loopedDc(), withEnvelope({gen(kPan, c.zonePan)})));
    tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
    tsf_channel_set_pan(f.get(), 0, c.channelPan);
    tsf_channel_note_on(f.get(), 0, 60, 1.0f);
    auto out = render(f.get(), 2205);
    double l = peak(left(out), 441), r = peak(right(out), 441);
    // Levels are squared because the pan law keeps the power l * l + r * r constant, not the sum
    // of the amplitudes.
    EXPECT_NEAR(l * l / (l * l + r * r), c.leftShare, 1e-6) << c.zonePan << " " << c.channelPan;
  }
}

TEST(TsfLevel, VolumeEnvelopeFollowsItsStages) {
  // Delay 1 ms, attack 0.25 s, hold 0.25 s, decay 1 s per 100 dB to 30 dB down, release 1 s per 100 dB.
  Hydra h = singleZoneHydra(
      loopedDc(1.0f),
      {gen(kSampleModes, 1), gen(kDelayVolEnv, -12000), gen(kAttackVolEnv, -2400), gen(kHoldVolEnv, -2400),
       gen(kDecayVolEnv, 0), gen(kSustainVolEnv, 300), gen(kReleaseVolEnv, 0)});
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  auto held = left(render(f.get(), 44100));
  tsf_note_off(f.get(), 0, 60);
  auto gone  = left(render(f.get(), 44100));
  double top = peak(held);
  // Reads a single frame, which works because the sample is constant and the output is the
  // envelope itself. Both buffers are scaled by the peak of the held part; times in the second
  // count from the note-off.
  auto at    = [&](const std::vector<float>& x, double seconds) { return x[size_t(seconds * 44100)] / top; };
  double d   = 0.001;  // the delay
  // The delay of about 1 ms lasts some 43 frames, so frame 10 is still exactly silent.
  EXPECT_EQ(held[10], 0.0f);
  EXPECT_NEAR(at(held, d + 0.125), 0.5, 0.01);            // linear in amplitude
  EXPECT_NEAR(at(held, d + 0.3), 1.0, 1e-3);              // hold
  // Attack and hold take 0.5 s together; 0.15 s later, at 100 dB per second, the level is 15 dB
  // down.
  EXPECT_NEAR(db(at(held, d + 0.5 + 0.15)), -15.0, 0.3);  // decay: linear in dB
  EXPECT_NEAR(db(at(held, 0.95)), -30.0, 0.1);            // sustain
  // The release goes on from -30 dB and loses 20 dB in 0.2 s. It has 70 dB left to fall from the
  // sustain level, hence the 0.7 s below.
  EXPECT_NEAR(db(at(gone, 0.2)), -50.0, 0.3);             // release from the sustain level
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);          // ended at -100 dB after 0.7 s
  EXPECT_EQ(gone[size_t(0.71 * 44100)], 0.0f);
}

TEST(TsfLevel, ADecayToSilenceEndsTheVoiceWithoutANoteOff) {
  Hydra h = singleZoneHydra(loopedDc(),
                            {gen(kSampleModes, 1), gen(kDecayVolEnv, -2400), gen(kSustainVolEnv, 1440)});
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  // After 0.1 s the voice is about 40 dB down and still counted. The next render brings the total
  // to 0.3 s, past the 0.25 s the fall takes; the sustain level of 144 dB down is never reached.
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);  // 100 dB take 0.25 s
  render(f.get(), 8820);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
}

TEST(TsfLevel, KeyNumberShortensHoldAndDecay) {
  // 100 timecents per key: 12 keys above 60 halve the decay time.
  Hydra h =
      singleZoneHydra(loopedDc(1.0f), {gen(kSampleModes, 1), gen(kAttackVolEnv, -12000), gen(kDecayVolEnv, 0),
                                       gen(kSustainVolEnv, 1000), gen(kKeynumToVolEnvDecay, 100),
                                       gen(kKeynumToVolEnvHold, 100), gen(kHoldVolEnv, -1200)});
  // Returns the end of the hold and the time of the 20 dB fall after it, both in seconds. Each is
  // found as the last frame at or above a threshold: 99.99% of the peak, then 10% of it.
  auto fallTime = [&](int key) {
    Synth f = load(h);
    tsf_note_on(f.get(), 0, key, 1.0f);
    auto out       = left(render(f.get(), 88200));
    double top     = peak(out);
    size_t peakEnd = 0, down = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] >= top * 0.9999) peakEnd = i;
      if (out[i] >= top * 0.1) down = i;
    }
    return std::pair<double, double>(double(peakEnd) / 44100, double(down - peakEnd) / 44100);
  };
  auto [hold60, decay60] = fallTime(60);
  auto [hold72, decay72] = fallTime(72);
  EXPECT_NEAR(hold60, 0.5 + 0.001, 0.01);
  // The hold is 2^(-1200 / 1200) = 0.5 s at key 60. Key 72 adds (60 - 72) * 100 = -1200 timecents,
  // which halves it.
  EXPECT_NEAR(hold72, 0.25 + 0.001, 0.01);
  EXPECT_NEAR(decay60, 0.2, 0.005);  // 20 dB of a 100 dB per second fall
  EXPECT_NEAR(decay72, 0.1, 0.005);
}

TEST(TsfLevel, ModulationLfoMovesTheVolume) {
  Hydra h = singleZoneHydra(loopedDc(), withEnvelope({gen(kModLfoToVolume, 60), gen(kFreqModLFO, 0)}));
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  auto out  = left(render(f.get(), 44100));
  double lo = 1e9, hi = 0;
  // The first 0.1 s is skipped so that the onset doesn't count as the minimum. The rest spans
  // about seven periods of the LFO, which runs near 8.2 Hz.
  for (size_t i = 4410; i < out.size(); ++i) {
    lo = std::min(lo, double(out[i]));
    hi = std::max(hi, double(out[i]));
  }
  EXPECT_NEAR(db(hi / lo), 12.0, 0.5);  // +-6 dB
}

TEST(TsfLevel, FilterCutsHighsAndIsBypassedAtItsDefaults) {
  SampleSpec n = loopedDc();
  n.data       = noise(20000, 7);
  n.loopStart  = 0;
  n.loopEnd    = 20000;
  auto level   = [](const Hydra& h) {
    Synth f = load(h);
    tsf_note_on(f.get(), 0, 60, 1.0f);
    auto out = left(render(f.get(), 8820));
    // The samples are returned with the level, because the bypass check needs exact equality and
    // the others only compare loudness.
    return std::pair(rms(out, 441, 8000), out);
  };
  auto [open, openOut]     = level(singleZoneHydra(n, withEnvelope({})));
  auto [bypass, bypassOut] = level(singleZoneHydra(n, withEnvelope({gen(kInitialFilterFc, 13500)})));
  // 6000 cents are about 262 Hz, so most of the noise lies above the cutoff.
  auto [closed, closedOut] = level(singleZoneHydra(n, withEnvelope({gen(kInitialFilterFc, 6000)})));
  auto [resonant, resOut] =
      level(singleZoneHydra(n, withEnvelope({gen(kInitialFilterFc, 13500), gen(kInitialFilterQ, 100)})));
  // The modulation envelope at full sustain lifts a closed filter all the way open.
  auto [swept, sweptOut] =
      level(singleZoneHydra(n, withEnvelope({gen(kInitialFilterFc, 6000), gen(11, 7500),
                                             gen(kSustainModEnv, 0), gen(kAttackModEnv, -12000)})));
  // The envelope adds 7500 to the cutoff of 6000, which makes 13500, the default.
  EXPECT_GT(swept, 0.9 * open);
  // Naming the default cutoff must give the very same samples as leaving it out.
  EXPECT_EQ(openOut, bypassOut);
  EXPECT_LT(closed, 0.2 * open);
  // The cutoff is at its default here too, so resonance alone must be enough to keep the filter
  // running.
  EXPECT_NE(openOut, resOut);
  EXPECT_GT(resonant, 0.5 * open);
}
