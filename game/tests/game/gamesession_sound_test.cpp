#include "../shell/morrakfixture.h"

#include <game/gamesession.h>

#include <game_kit/logcapture.h>
#include <vantor_kit/openalentry.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>

#include <Vantor/sound/alcontextscope.h>

#include <AL/al.h>

#include <gtest/gtest.h>

#include <vector>

namespace Vantor {
// Reads what a device's context holds; the device keeps its context to itself.
struct SoundDeviceAccess {
  static float gain(SoundDevice& dev) {
    Detail::AlContextScope scope(dev.context());
    ALfloat g = -1;
    vantor_kit::openAlEntry<LPALGETLISTENERF>("alGetListenerf")(AL_GAIN, &g);
    return g;
  }
};
}  // namespace Vantor

namespace {

class GameSessionSound : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    if (!vantor_kit::openAlLibraryPresent())
      GTEST_SKIP() << "no OpenAL32.dll on this machine: the game opens no sound device";
  }
};

TEST_F(GameSessionSound, SettingsGiveTheVolume) {
  make();
  struct Case {
    int enabled;
    float volume;
    float gain;
  } const cases[] = {{1, 0.25f, 0.25f}, {1, 1.f, 1.f}, {0, 0.75f, 0.f}, {1, 0.f, 0.f}};
  ASSERT_NE(morrak->soundDevice().device(), nullptr);
  GameSession s;
  for (const Case& c : cases) {
    Morrak::settingsSetI("SOUND", "soundEnabled", c.enabled);
    Morrak::settingsSetF("SOUND", "soundVolume", c.volume);
    morrak->soundDevice().setGlobalVolume(0.5f);
    s.setupSettings();
    EXPECT_FLOAT_EQ(Vantor::SoundDeviceAccess::gain(*morrak->soundDevice().device()), c.gain)
        << c.enabled << " " << c.volume;
  }
}

// Once every voice of the device is taken, a sound comes back empty with a debug line, and the
// game goes on.
TEST_F(GameSessionSound, RunningOutOfVoicesGivesSilence) {
  make();
  GameSession s;
  const std::vector<uint8_t> wav = VantorKit::pcm16Wave(1, 22050, std::vector<int16_t>(64, 1000));
  Vantor::MemReader in(wav);
  const Vantor::Sound clip(in);

  game_kit::LogCapture log;
  std::vector<Vantor::SoundEffect> held;
  // The null driver has a few hundred voices; far more than that must run out.
  for (int i = 0; i < 8192; ++i) {
    Vantor::SoundEffect e = s.loadSound(clip);
    if (e.isEmpty()) break;
    held.push_back(std::move(e));
  }
  ASSERT_LT(held.size(), 8192u) << "the device never ran out";
  EXPECT_FALSE(held.empty());
  EXPECT_TRUE(log.has(Vantor::Log::Debug, "Exceeding OpenAL source limit"));
  EXPECT_FALSE(log.has(Vantor::Log::Error, "unable to create sound: std::bad_alloc"));

  // A voice given back is there for the next sound.
  held.pop_back();
  EXPECT_FALSE(s.loadSound(clip).isEmpty());
}

}  // namespace
