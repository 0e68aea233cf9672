// Rendering: overwrite and mix, gains, mono, 16-bit output, pieces, note timing, no allocation.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsftest;

namespace {

// Both envelopes, both LFOs, the filter and a loop: every piece of state a voice carries.
Hydra busyHydra() {
  SampleSpec s = loopedSine();
  return singleZoneHydra(s, {gen(kSampleModes, 1), gen(kAttackVolEnv, -4000), gen(kDecayVolEnv, -2000),
                             gen(kSustainVolEnv, 200), gen(kReleaseVolEnv, -3000), gen(kVibLfoToPitch, 50),
                             gen(kFreqVibLFO, 1200), gen(kModLfoToVolume, 30), gen(kModLfoToPitch, 20),
                             gen(kAttackModEnv, -5000), gen(kModEnvToPitch, 300), gen(kInitialFilterFc, 9000),
                             gen(kInitialFilterQ, 60), gen(kFineTune, 13)});
}

// Two notes on preset index 0. Tests call it on two synths loaded alike, so that the two renders
// can be compared value by value.
void play(tsf* f) {
  tsf_note_on(f, 0, 60, 0.9f);
  tsf_note_on(f, 0, 67, 0.7f);
}

}  // namespace

TEST(TsfRender, OverwritesWithZerosOrAddsAndAppliesTheGain) {
  Synth f = load(busyHydra());
  // Filled with 7 so that zeros after the render prove the buffer was overwritten. The second call
  // adds, and adding silence must leave those zeros alone.
  std::vector<float> buf(256, 7.0f);
  tsf_render_float(f.get(), buf.data(), 128, 0, 1.0f);
  EXPECT_EQ(peak(buf), 0.0);
  tsf_render_float(f.get(), buf.data(), 128, 1, 1.0f);
  EXPECT_EQ(peak(buf), 0.0);

  Synth a = load(busyHydra()), b = load(busyHydra());
  play(a.get());
  play(b.get());
  auto plain = render(a.get(), 512);
  std::vector<float> mixed(1024, 0.25f);
  tsf_render_float(b.get(), mixed.data(), 512, 1, 0.5f);
  // The gain scales what the voices add, not what the buffer already held: the 0.25 stays whole
  // while the sound is halved.
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(mixed[i], 0.25f + 0.5f * plain[i], 1e-6) << i;
}

TEST(TsfRender, MonoIsTheMeanOfStereoAndTheModeMayChangeBetweenRenders) {
  Synth a = load(busyHydra()), b = load(busyHydra());
  play(a.get());
  play(b.get());
  tsf_channel_set_bank_preset(a.get(), 0, 0, 0);
  tsf_channel_set_bank_preset(b.get(), 0, 0, 0);
  // Panned off centre so that left and right differ. With equal sides, a mono output that copied
  // one channel would pass as the mean.
  tsf_channel_set_pan(a.get(), 0, 0.2f);
  tsf_channel_set_pan(b.get(), 0, 0.2f);
  tsf_channel_note_on(a.get(), 0, 55, 1.0f);
  tsf_channel_note_on(b.get(), 0, 55, 1.0f);
  for (int round = 0; round < 3; ++round) {
    auto stereo    = render(a.get(), 300);
    b->output_mode = TSF_MONO;
    auto mono      = render(b.get(), 300);
    ASSERT_EQ(mono.size(), 300u);
    for (size_t i = 0; i < mono.size(); ++i)
      ASSERT_NEAR(mono[i], (stereo[2 * i] + stereo[2 * i + 1]) / 2, 1e-6);
    b->output_mode = 7;  // anything else is stereo
    // Each synth renders 600 frames per round, in two calls of 300, which keeps the pair in step.
    // The stereo half is compared exactly, so the mono render before it must have left the voices
    // in the same state.
    auto again     = render(b.get(), 300);
    auto reference = render(a.get(), 300);
    ASSERT_EQ(again, reference);
  }
}

TEST(TsfRender, RenderingInPiecesEqualsRenderingAtOnce) {
  for (int mode : {TSF_STEREO_INTERLEAVED, TSF_MONO}) {
    Synth whole = load(busyHydra()), pieces = load(busyHydra());
    whole->output_mode = pieces->output_mode = mode;
    play(whole.get());
    play(pieces.get());
    int channels = mode == TSF_MONO ? 1 : 2;
    std::vector<float> a(1000 * size_t(channels)), b(1000 * size_t(channels));
    tsf_render_float(whole.get(), a.data(), 1000, 0, 1.0f);
    int at = 0;
    // Uneven pieces that add up to 1000 frames, the smallest a single frame. State carried from
    // one call to the next has to pick up exactly where it stopped.
    for (int n : {1, 63, 100, 836}) {
      tsf_render_float(pieces.get(), b.data() + size_t(at * channels), n, 0, 1.0f);
      at += n;
    }
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << mode << " " << i;
  }
}

TEST(TsfRender, ShortOutputScalesAndSaturatesWithoutWrapping) {
  Synth a = load(busyHydra()), b = load(busyHydra());
  play(a.get());
  play(b.get());
  auto ref = render(a.get(), 2048);
  std::vector<short> out(4096);
  tsf_render_short(b.get(), out.data(), 2048, 0, 1.0f);
  // One step of tolerance leaves room for either truncation or rounding in the conversion.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], ref[i] * 32767.0f, 1.0f) << i;

  Synth loud = load(singleZoneHydra(loopedDc(1.0f), quickEnvelope()));
  tsf_note_on(loud.get(), 0, 60, 1.0f);
  // Starting 30000 into the range, the added sound goes past the 16-bit limits. A sum that wrapped
  // would change sign, and the floor of 29000 below would catch it at any position.
  std::vector<short> mixed(1024, 30000), negative(1024, -30000);
  tsf_render_short(loud.get(), mixed.data(), 512, 1, 4.0f);
  tsf_render_short(loud.get(), negative.data(), 512, 1, -4.0f);
  // Value 1000 belongs to frame 500, by which time the note is loud enough to reach the limit.
  EXPECT_EQ(mixed[1000], 32767);
  EXPECT_EQ(negative[1000], -32768);
  for (short v : mixed) ASSERT_GE(v, 29000);
  for (short v : negative) ASSERT_LE(v, -29000);
}

TEST(TsfRender, ANoteStartedBetweenRendersBeginsAtTheNextFrame) {
  Synth early = load(busyHydra()), late = load(busyHydra());
  play(early.get());
  // The 777 silent frames must leave no trace: the notes then begin at the first frame of the next
  // render, and the output matches the other synth's exactly.
  render(late.get(), 777);
  play(late.get());
  EXPECT_EQ(render(early.get(), 1024), render(late.get(), 1024));
}

TEST(TsfRender, RenderingTakesNoMemoryAndIgnoresEmptyRequests) {
  Synth f = load(busyHydra());
  play(f.get());
  tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
  tsf_channel_note_on(f.get(), 0, 48, 1.0f);
  // Read after the notes have started, so that only memory taken by rendering would change it. The
  // calls below cover float, 16-bit and mono output.
  auto before = tsf_debug_allocations(f.get());
  std::vector<short> s(2 * 4096);
  std::vector<float> x(2 * 4096, 3.0f);
  tsf_render_float(f.get(), x.data(), 4096, 0, 1.0f);
  tsf_render_short(f.get(), s.data(), 4096, 1, 1.0f);
  f->output_mode = TSF_MONO;
  tsf_render_float(f.get(), x.data(), 4096, 1, 1.0f);
  EXPECT_EQ(tsf_debug_allocations(f.get()), before);

  std::vector<float> untouched(64, 3.0f);
  // A frame count of zero or less writes nothing, and a null buffer is ignored. The null calls
  // pass by returning at all.
  tsf_render_float(f.get(), untouched.data(), 0, 0, 1.0f);
  tsf_render_float(f.get(), untouched.data(), -5, 0, 1.0f);
  tsf_render_float(f.get(), nullptr, 32, 0, 1.0f);
  tsf_render_short(f.get(), nullptr, 32, 0, 1.0f);
  EXPECT_EQ(untouched, std::vector<float>(64, 3.0f));
}

TEST(TsfRender, ExclusiveClassesEndOtherVoicesOfTheClassQuickly) {
  // The release lasts 2^(2000 / 1200), about 3.2 s. A voice gone within the 441 frames rendered
  // below was therefore cut short by its class and did not simply fade.
  Hydra h = singleZoneHydra(loopedSine(),
                            {gen(kSampleModes, 1), gen(kExclusiveClass, 3), gen(kReleaseVolEnv, 2000)});
  Synth f = load(h);
  for (int ch : {0, 1}) tsf_channel_set_bank_preset(f.get(), ch, 0, 0);
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  tsf_channel_note_on(f.get(), 1, 60, 1.0f);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  tsf_channel_note_on(f.get(), 0, 62, 1.0f);  // chokes channel 0's first voice only
  render(f.get(), 441);
  // Four notes were started and one was cut. The same class on channel 1 and outside the channels
  // goes on sounding.
  EXPECT_EQ(tsf_active_voice_count(f.get()), 3);
  tsf_note_on(f.get(), 0, 64, 1.0f);  // chokes the earlier preset-index voice only
  render(f.get(), 441);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 3);

  // Without an exclusive class, two notes of the same preset leave each other alone.
  Hydra none = singleZoneHydra(loopedSine(), {gen(kSampleModes, 1)});
  Synth g    = load(none);
  tsf_note_on(g.get(), 0, 60, 1.0f);
  tsf_note_on(g.get(), 0, 62, 1.0f);
  render(g.get(), 441);
  EXPECT_EQ(tsf_active_voice_count(g.get()), 2);
}

TEST(TsfRender, FiniteInputNeverGivesNonFiniteOutput) {
  // Settings pushed to extremes together: 96 dB of filter resonance, and pitch modulation of 12000
  // cents, ten octaves, with the vibrato running at about 110 Hz.
  Hydra h = singleZoneHydra(
      loopedSine(), {gen(kSampleModes, 1), gen(kInitialFilterFc, 1500), gen(kInitialFilterQ, 960),
                     gen(kModLfoToVolume, -960), gen(kModEnvToPitch, 12000), gen(kVibLfoToPitch, 12000),
                     gen(kFreqVibLFO, 4500)});
  Synth f = load(h);
  // A global gain of 60 dB, a factor of 1000, on top of the fifteen keys struck below.
  tsf_set_output(f.get(), TSF_STEREO_INTERLEAVED, 44100, 60.0f);
  for (int key = 0; key < 128; key += 9) tsf_note_on(f.get(), 0, key, 1.0f);
  for (int block = 0; block < 40; ++block)
    for (float v : render(f.get(), 512)) ASSERT_TRUE(std::isfinite(v));
  // The lowest output rates move the filter's corner down with them.
  for (int rate : {1, 7, 800}) {
    // Voices from the earlier rates may still be sounding when the rate changes, so old and new
    // ones are rendered together.
    tsf_set_output(f.get(), TSF_STEREO_INTERLEAVED, rate, 0.0f);
    tsf_note_on(f.get(), 0, 60, 1.0f);
    for (int block = 0; block < 10; ++block)
      for (float v : render(f.get(), 512)) ASSERT_TRUE(std::isfinite(v)) << rate;
  }
}
