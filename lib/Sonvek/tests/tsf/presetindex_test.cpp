// Notes by preset index, as the game's own player plays them: outside every channel.
#include "tsftesting.h"

#include <gtest/gtest.h>

using namespace tsftest;

namespace {

// One zone answers velocities 0 to 126 and two answer 127 alone, so the voice count tells which
// zones matched. Index 0 is program 3 of bank 0, and index 1 is program 0 of bank 128.
Hydra layered() {
  HydraBuilder b;
  int s    = b.addSample(loopedSine());
  int i    = b.addInstrument("layers");
  auto top = quickEnvelope(), rest = quickEnvelope();
  rest.push_back(range(kVelRange, 0, 126));
  top.push_back(range(kVelRange, 127, 127));
  b.addZone(i, s, rest);
  b.addZone(i, s, top);
  b.addZone(i, s, top);
  b.addPresetZone(b.addPreset("layers", 3, 0), i);
  b.addPresetZone(b.addPreset("drums", 0, 128), i);
  return b.build();
}

}  // namespace

TEST(TsfPresetIndex, NotesStartOneVoicePerMatchingZone) {
  Synth f = load(layered());
  // Velocity 127.5 / 127 still counts as 127 and starts both top zones, while 0.5 starts only the
  // lower one. Indices 2 and -1 do not exist: the call still returns 1 but starts nothing.
  struct Case {
    int preset;
    float velocity;
    int voices;
  } cases[] = {{0, 1.0f, 2}, {0, 127.5f / 127, 2}, {0, 0.5f, 1}, {1, 0.5f, 1}, {2, 1.0f, 0}, {-1, 1.0f, 0}};
  for (auto c : cases) {
    EXPECT_EQ(tsf_note_on(f.get(), c.preset, 60, c.velocity), 1);
    EXPECT_EQ(tsf_active_voice_count(f.get()), c.voices) << c.preset << " " << c.velocity;
    tsf_note_off(f.get(), c.preset, 60);
    // A tenth of a second lets the release run out, so the next case starts from zero voices.
    render(f.get(), 4410);
    EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
  }
  EXPECT_EQ(tsf_get_presetindex(f.get(), 128, 0), 1);
  EXPECT_EQ(tsf_get_presetindex(f.get(), 0, 3), 0);
}

TEST(TsfPresetIndex, VelocityZeroOrLessEndsTheKey) {
  Synth f = load(layered());
  tsf_note_on(f.get(), 0, 60, 0.5f);
  tsf_note_on(f.get(), 0, 62, 0.5f);
  tsf_note_on(f.get(), 0, 60, 0.0f);
  render(f.get(), 4410);
  // One voice left shows that velocity 0 ended key 60 and did not touch key 62.
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  tsf_note_on(f.get(), 0, 62, -0.5f);
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
}

TEST(TsfPresetIndex, ChannelCallsDoNotReachPresetIndexVoices) {
  Synth f = load(layered());
  // The channel selects the very preset that the index call plays, so a mix-up between the two
  // kinds of voice would show.
  tsf_channel_set_bank_preset(f.get(), 0, 0, 3);
  tsf_note_on(f.get(), 0, 60, 0.5f);
  tsf_channel_set_pan(f.get(), 0, 0.0f);
  tsf_channel_set_volume(f.get(), 0, 0.0f);
  tsf_channel_note_off(f.get(), 0, 60);
  tsf_channel_note_off_all(f.get(), 0);
  auto out = render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  // Equal peaks mean the channel's pan did not reach the voice; the level checked next means its
  // volume of 0 did not either.
  EXPECT_NEAR(peak(left(out), 441), peak(right(out), 441), 1e-6);
  EXPECT_GT(peak(right(out), 441), 0.01);
  // tsf_note_off reaches only its preset index and key.
  tsf_note_off(f.get(), 1, 60);
  tsf_note_off(f.get(), 0, 61);
  render(f.get(), 4410);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
}

TEST(TsfPresetIndex, VoicesInReleaseStillCount) {
  Hydra h = singleZoneHydra(loopedSine(), {gen(kSampleModes, 1), gen(kReleaseVolEnv, 0)});  // 1 s release
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  render(f.get(), 441);
  tsf_note_off(f.get(), 0, 60);
  render(f.get(), 22050);
  // Half a second into a release of 1 s the voice is still counted; after a further second it is
  // gone.
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  render(f.get(), 44100);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
}
