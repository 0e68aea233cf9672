/*
 * Checks when a Sound handle gets a real sound, where WorldSound registers it, and what an empty
 * handle answers. The fixture writes two clips into the work folder, builds the game and installs
 * a builder that turns names into those clips, noting each call in built. A handle asks for its
 * sound in its constructor, so the listener position has to be set before the handle is made.
 */
#include "../shell/morrakfixture.h"

#include <sound/soundfx.h>
#include <sound/worldsound.h>
#include <world/objects/sound.h>
#include <world/world.h>

#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string wave(int ms) {
  // Multiplying before dividing keeps clips below a second exact: 500 ms gives 11025 frames, 4000
  // ms gives 88200.
  const size_t frames = size_t(22050) * size_t(ms) / 1000;
  const auto b        = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, frames));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Sound-effect names build a clip of the work folder, so no script definitions are needed: "SFX"
// plays LONG.WAV, "NONE" has no sound at all.
class SoundHandle : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    if (!vantor_kit::openAlLibraryPresent())
      GTEST_SKIP() << "no OpenAL32.dll on this machine: the game opens no sound device to play on";
    // The clips are written before make() builds the game, and the builder can be set only
    // afterwards, because it is installed on the game object.
    folder.file("_work/sounds/LONG.WAV", wave(4000));
    folder.file("_work/sounds/OTHER.WAV", wave(500));
    make();
    morrak->setSoundFxBuilder([this](std::string_view name, bool wav) {
      built.emplace_back(std::string(name), wav);
      if (wav) return SoundFx(Resources::loadSoundBuffer(name));
      if (name == "NONE") return SoundFx(Vantor::Sound());
      return SoundFx(Resources::loadSoundBuffer("LONG.WAV"));
    });
  }
  // Name and file flag of each builder call; true means the name was taken as a wave file, false
  // as an effect.
  std::vector<std::pair<std::string, bool>> built;
};

TEST_F(SoundHandle, RangeListenerAndKindOfDefinition) {
  World w("SND.ZEN");
  // With the listener at the origin, the x of a case is its distance.
  w.sound().plPos = {0, 0, 0};
  struct Case {
    const char* name;
    float x, range;
    bool made;
    bool wav;
  } cases[] = {
      {"SFX", 4200, 0, true, false},     // range 0 is 3500 (+ the listener's margin)
      {"SFX", 4400, -5, false, false},
      {"SFX", 1000, 200, false, false},  // a given range counts
      {"other.wav", 0, 0, true, true},   // lower case loads the file
      {"WAV", 0, 0, true, false},        // three letters are always an effect name
      {"NONE", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    built.clear();
    Sound s(w, Sound::T_Regular, c.name, {c.x, 0, 0}, c.range, false);
    EXPECT_EQ(!s.isEmpty(), c.made) << c.name << " " << c.x;
    // A sound that is too far away may be dropped before the builder is asked, so the kind is
    // compared only when there was a call.
    if (!built.empty()) {
      EXPECT_EQ(built[0].second, c.wav) << c.name;
    }
  }
}

TEST_F(SoundHandle, RegistersByTypeAndSingleInstance) {
  World w("SND.ZEN");
  WorldSound& ws = w.sound();
  ws.plPos       = {0, 0, 0};
  Sound a(w, Sound::T_3D, "SFX", {}, 0, false);
  Sound b(w, Sound::T_Regular, "SFX", {}, 0, false);
  EXPECT_EQ(ws.effect3d.size(), 1u);
  EXPECT_EQ(ws.effect.size(), 1u);
  EXPECT_TRUE(a.isFinished() || !a.isEmpty()) << "made, not started";

  Sound first(w, Sound::T_Regular, "SFX", {}, 0, true);
  ASSERT_FALSE(first.isEmpty());
  // Needed before the second handle: a single-instance name is blocked by a sound that is playing,
  // not by one that was merely made.
  first.play();
  Sound second(w, Sound::T_Regular, "SFX", {}, 0, true);
  EXPECT_TRUE(second.isEmpty()) << "the first still plays";
  EXPECT_EQ(ws.freeSlot.size(), 1u);
  // Still just the one from b: the single-instance sound is held in freeSlot and did not add to
  // this list.
  EXPECT_EQ(ws.effect.size(), 1u);
  // The length of LONG.WAV: 88200 frames at 22050 a second are 4000 ms.
  EXPECT_EQ(first.effectPrefferedTime(), 4000u);

  // Moving keeps the position, so the same point again changes nothing.
  first.setPosition(10, 0, 0);
  Sound moved(std::move(first));
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(moved.position(), (Vantor::Vec3{10, 0, 0}));
  moved.setVolume(0.5f);
  EXPECT_FLOAT_EQ(moved.volume(), 0.5f);

  // Setters and play on an empty handle are ignored, so the getters below return zeros and not the
  // values just passed in.
  Sound empty;
  empty.setVolume(0.3f);
  empty.play();
  empty.setPosition(1, 2, 3);
  EXPECT_EQ(empty.volume(), 0.f);
  EXPECT_EQ(empty.position(), Vantor::Vec3());
  EXPECT_EQ(empty.effectPrefferedTime(), 0u);
}

}  // namespace
