// Playing on channels: presets, limits, pan, volume, pitch wheel and note-offs.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tsftest;

namespace {

Hydra sineHydra() {
  return singleZoneHydra(loopedSine(), quickEnvelope());
}

// Level of each side after the attack.
std::pair<double, double> sides(tsf* f) {
  // 2205 frames are 50 ms at 44,100 Hz, and the peaks are taken from frame 441 (10 ms) on. The
  // call also moves the synth on by those 50 ms, so later renders continue from there.
  auto out = render(f, 2205);
  return {peak(left(out), 441), peak(right(out), 441)};
}

}  // namespace

TEST(TsfChannel, AChannelWithoutPresetStartsNothing) {
  Synth f = load(sineHydra());
  // A return of 1 doesn't mean that a voice started, only that nothing was refused. The voice
  // count beside each call tells the two apart.
  EXPECT_EQ(tsf_channel_note_on(f.get(), 3, 60, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
  EXPECT_EQ(tsf_channel_set_bank_preset(f.get(), 3, 0, 5), 0);
  EXPECT_EQ(tsf_channel_note_on(f.get(), 3, 60, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
  EXPECT_EQ(tsf_channel_set_bank_preset(f.get(), 3, 0, 0), 1);
  EXPECT_EQ(tsf_channel_note_on(f.get(), 3, 60, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  // Selecting a missing preset again leaves the channel without one.
  EXPECT_EQ(tsf_channel_set_bank_preset(f.get(), 3, 1, 0), 0);
  // The voice of key 60 keeps sounding after the failed selection, so the count must stay at 1
  // rather than drop to 0 or rise to 2.
  EXPECT_EQ(tsf_channel_note_on(f.get(), 3, 62, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
}

TEST(TsfChannel, TheFirstPresetOfABankAndProgramIsChosen) {
  HydraBuilder b;
  int s  = b.addSample(loopedSine());
  int lo = b.addInstrument("lo");
  b.addZone(lo, s, quickEnvelope());
  int hi = b.addInstrument("hi");
  auto g = quickEnvelope();
  // The second instrument sounds an octave higher, so the measured pitch tells which preset was
  // picked: 441 Hz for the first, 882 Hz for the second.
  g.push_back(gen(kCoarseTune, 12));
  b.addZone(hi, s, g);
  // The builder takes the program before the bank, while the synth's functions take the bank
  // first. Both presets here are bank 2, program 5.
  b.addPresetZone(b.addPreset("first", 5, 2), lo);
  b.addPresetZone(b.addPreset("second", 5, 2), hi);
  Synth f = load(b.build());
  EXPECT_EQ(tsf_get_presetindex(f.get(), 2, 5), 0);
  ASSERT_TRUE(tsf_channel_set_bank_preset(f.get(), 0, 2, 5));
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  EXPECT_NEAR(pitchOf(left(render(f.get(), 8820))), 441.0, 1.0);
}

TEST(TsfChannel, ChannelsOutsideTheLimitOrWithoutMemoryAreRefused) {
  Synth f = load(sineHydra());
  // These are the values just below and just above the valid range, and the largest int, for which
  // computing a table size from channel + 1 would overflow.
  for (int ch : {-1, TSF_CHANNEL_LIMIT, std::numeric_limits<int>::max()}) {
    EXPECT_EQ(tsf_channel_set_pan(f.get(), ch, 0.5f), 0) << ch;
    EXPECT_EQ(tsf_channel_set_volume(f.get(), ch, 1.0f), 0) << ch;
    EXPECT_EQ(tsf_channel_set_pitchwheel(f.get(), ch, 8192), 0) << ch;
    EXPECT_EQ(tsf_channel_set_bank_preset(f.get(), ch, 0, 0), 0) << ch;
    EXPECT_EQ(tsf_channel_note_on(f.get(), ch, 60, 1.0f), 0) << ch;
  }
  EXPECT_EQ(tsf_channel_set_pan(f.get(), TSF_CHANNEL_LIMIT - 1, 0.5f), 1);

  Synth g = load(sineHydra());
  // A count of 0 makes the very next allocation fail, so the first use of a channel can't get its
  // table and returns 0.
  tsf_debug_fail_allocations_after(g.get(), 0);
  EXPECT_EQ(tsf_channel_set_pan(g.get(), 0, 0.5f), 0);
  tsf_debug_fail_allocations_after(g.get(), 1);  // the channel table, then no voice table
  EXPECT_EQ(tsf_channel_set_bank_preset(g.get(), 0, 0, 0), 1);
  // The channel and its preset exist by now, so the 0 comes from the voice table. A note-on thus
  // returns 0 when memory runs out, but 1 when there is simply nothing to play.
  EXPECT_EQ(tsf_channel_note_on(g.get(), 0, 60, 1.0f), 0);
  EXPECT_EQ(tsf_note_on(g.get(), 0, 60, 1.0f), 0);
  // -1 lifts the limit. The same synth must then work again with the preset chosen earlier, and a
  // count of 1 shows that the two failed note-ons left no voice behind.
  tsf_debug_fail_allocations_after(g.get(), -1);
  EXPECT_EQ(tsf_channel_note_on(g.get(), 0, 60, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(g.get()), 1);
}

TEST(TsfChannel, PanFollowsAConstantPowerLawAndReachesSoundingVoices) {
  Synth f = load(sineHydra());
  tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  auto [l, r] = sides(f.get());
  EXPECT_NEAR(l, r, 1e-6);
  double center = l;

  tsf_channel_set_pan(f.get(), 0, 0.0f);
  auto out = render(f.get(), 1024);
  // The comparison is exact and starts at the first frame, so the new pan has to apply at once. A
  // gradual move from the centre would leave some signal on the right.
  EXPECT_EQ(peak(right(out)), 0.0);
  // In the centre each side gets sqrt(0.5) of the amplitude, and a hard-panned side gets all of
  // it, hence the factor sqrt(2).
  EXPECT_NEAR(peak(left(out)), center * std::sqrt(2.0), 1e-3);

  tsf_channel_set_pan(f.get(), 0, 1.0f);
  out = render(f.get(), 1024);
  EXPECT_EQ(peak(left(out)), 0.0);
  // A voice started later takes the channel's pan too.
  tsf_channel_note_on(f.get(), 0, 72, 1.0f);
  // Two voices sound now, and the left side is exactly 0 only if both are panned hard right.
  EXPECT_EQ(peak(left(render(f.get(), 1024))), 0.0);
}

TEST(TsfChannel, VolumeIsALinearGain) {
  Synth f = load(sineHydra());
  tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  double full = sides(f.get()).first;
  tsf_channel_set_volume(f.get(), 0, 0.5f);
  // 1024 frames hold about ten periods of the 441 Hz tone, enough for the peak to be reached. The
  // channel starts at full volume, so 0.5 halves the amplitude.
  EXPECT_NEAR(peak(left(render(f.get(), 1024))), full * 0.5, 1e-4);
}

TEST(TsfChannel, PitchWheelBendsTwoSemitonesAndIsClamped) {
  struct Case {
    int wheel;
    // Expected bend, 200 * (wheel - 8192) / 8192 after clamping the wheel to 0..16383. So 4096
    // gives -100, 40000 counts as 16383 and gives just under 200, and -5 counts as 0.
    double cents;
  } cases[] = {{8192, 0},    {16383, 200.0 * 8191 / 8192}, {0, -200},
               {4096, -100}, {40000, 200.0 * 8191 / 8192}, {-5, -200}};
  for (auto c : cases) {
    Synth f = load(sineHydra());
    tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
    tsf_channel_note_on(f.get(), 0, 60, 1.0f);
    // The voice must already be playing when the wheel moves; otherwise the bend could be picked
    // up at note-on and the test would not show that it reaches running voices.
    render(f.get(), 100);
    tsf_channel_set_pitchwheel(f.get(), 0, c.wheel);  // reaches the sounding voice
    EXPECT_NEAR(centsBetween(pitchOf(left(render(f.get(), 8820)), 0), 441.0), c.cents, 0.5) << c.wheel;
  }
}

TEST(TsfChannel, NonFiniteArgumentsLeaveSettingsUnchanged) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  Synth f           = load(sineHydra());
  tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
  // Pan and volume are moved off their starting values first, so a call that reset them, instead
  // of leaving them alone, would show up as well.
  tsf_channel_set_pan(f.get(), 0, 0.0f);
  tsf_channel_set_volume(f.get(), 0, 0.5f);
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  auto before = render(f.get(), 2048);
  for (float v : bad) {
    tsf_channel_set_pan(f.get(), 0, v);
    tsf_channel_set_volume(f.get(), 0, v);
    tsf_set_volume(f.get(), v);
    tsf_set_output(f.get(), TSF_STEREO_INTERLEAVED, 44100, v);
    // A non-finite velocity starts no voice, yet the call returns 1. Infinity is therefore not
    // treated like a finite velocity above 1, which is clamped and plays.
    EXPECT_EQ(tsf_channel_note_on(f.get(), 0, 64, v), 1);
    EXPECT_EQ(tsf_note_on(f.get(), 0, 64, v), 1);
  }
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  auto after = render(f.get(), 2048);
  // Still silent on the right, so the pan stayed hard left. The level check below covers the
  // channel volume and both ways of setting the global gain.
  EXPECT_EQ(peak(right(after)), 0.0);
  EXPECT_NEAR(peak(left(after)), peak(left(before), 1024), 1e-4);
}

TEST(TsfChannel, NoteOffsReleaseTheirKeyOrChannelOnly) {
  Hydra h = singleZoneHydra(loopedSine(), quickEnvelope());
  Synth f = load(h);
  for (int ch : {0, 1}) tsf_channel_set_bank_preset(f.get(), ch, 0, 0);
  tsf_channel_note_on(f.get(), 0, 60, 1.0f);
  tsf_channel_note_on(f.get(), 0, 64, 1.0f);
  tsf_channel_note_on(f.get(), 1, 60, 1.0f);
  tsf_note_on(f.get(), 0, 60, 1.0f);  // outside every channel
  EXPECT_EQ(tsf_active_voice_count(f.get()), 4);

  // Key 60 sounds three times: on channel 0, on channel 1 and as a preset-index note. Only the
  // first may end.
  tsf_channel_note_off(f.get(), 0, 60);
  // A released voice counts as active until its release has run out, so 100 ms are rendered before
  // counting.
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 3);

  // Key 67 was never started, so this call must neither add a voice nor end another. The negative
  // velocity on key 64 then brings the count from 3 to 2.
  tsf_channel_note_on(f.get(), 0, 67, 0.0f);  // velocity 0 ends a key too
  tsf_channel_note_on(f.get(), 0, 64, -1.0f);
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 2);

  // Channel 1 holds two voices now, which makes three in all; ending the whole channel must remove
  // both.
  tsf_channel_note_on(f.get(), 1, 62, 1.0f);
  tsf_channel_note_off_all(f.get(), 1);
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);  // the preset-index note remains
}

TEST(TsfChannel, ZonesAreMatchedOnTheVelocityNumber) {
  HydraBuilder b;
  int s     = b.addSample(loopedSine());
  int i     = b.addInstrument("layers");
  auto soft = quickEnvelope(), loud = quickEnvelope();
  soft.push_back(range(kVelRange, 0, 63));
  loud.push_back(range(kVelRange, 64, 127));
  // The loud layer is an octave higher, so pitch shows which layer answered, and a voice count of
  // 1 shows that the other stayed silent.
  loud.push_back(gen(kCoarseTune, 12));
  b.addZone(i, s, soft);
  b.addZone(i, s, loud);
  b.addPresetZone(b.addPreset("p", 0, 0), i);
  Hydra h = b.build();
  struct Case {
    float velocity;
    // The velocity number is velocity * 127 cut down to an integer: 63.9 becomes 63 and stays in
    // the soft layer, where rounding would give 64 and the loud one. 5.0 is clamped to 127.
    double hz;
  } cases[] = {{63.9f / 127, 441}, {64.2f / 127, 882}, {1.0f, 882}, {5.0f, 882}, {10.0f / 127, 441}};
  for (auto c : cases) {
    Synth f = load(h);
    tsf_channel_set_bank_preset(f.get(), 0, 0, 0);
    tsf_channel_note_on(f.get(), 0, 60, c.velocity);
    EXPECT_EQ(tsf_active_voice_count(f.get()), 1) << c.velocity;
    EXPECT_NEAR(pitchOf(left(render(f.get(), 8820))), c.hz, 1.0) << c.velocity;
  }
}
