#include "morrakfixture.h"

#include <game_kit/logcapture.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vantor_kit/openallibrary.h>

namespace {

using game_kit::LogCapture;
using morrakfixture::MorrakFixture;
using Log = Vantor::Log;

std::string bytes(const std::vector<uint8_t>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A mono 16-bit wave of `ms` milliseconds at 22050 Hz.
std::string wave(int ms) {
  const size_t frames = size_t(22050) * size_t(ms) / 1000;
  return bytes(VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, frames)));
}

class MorrakSound : public MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    // Loose files of the work folder are found by their bare names.
    folder.file("_work/sounds/SHORT.WAV", wave(20));
    folder.file("_work/sounds/NODATA.WAV", bytes(VantorKit::WaveWriter().bytes()));
    folder.file("_work/sounds/LONG.WAV", wave(4000));
    folder.file("_work/sounds/CLIP.OGG", bytes(VantorKit::vorbisSineClip(1, 22050, 2205)));
    folder.file("_work/sounds/TEXT.WAV", "this is no sound at all");
    folder.file("_work/sounds/BIG.WAV", wave(95000));  // about 4 MiB
    make();
  }

  // Waits until the effects started so far have played out (the device mixes in real time).
  void waitPlayed(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TEST_F(MorrakSound, SoundBufferDecodesAnewOrGivesAnEmptySound) {
  struct Case {
    const char* name;
    bool empty;
    const char* logged;
  };
  const Case cases[] = {
      {"", true, nullptr},
      {"MISSING.WAV", true, nullptr},
      {"TEXT.WAV", true, "unable to load sound \"TEXT.WAV\""},
      {"NODATA.WAV", true, "unable to load sound \"NODATA.WAV\""},
      {"short.wav", false, nullptr},
      {"CLIP.OGG", false, nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const Vantor::Sound s = Resources::loadSoundBuffer(c.name);
    EXPECT_EQ(s.isEmpty(), c.empty) << c.name;
    if (c.logged != nullptr)
      EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{{Log::Error, c.logged}})) << c.name;
    else
      EXPECT_TRUE(log.lines().empty()) << c.name;
  }

  // Two loads are two sounds: the first outlives the second's decoding into the same buffer.
  auto a                = std::make_unique<Vantor::Sound>(Resources::loadSoundBuffer("LONG.WAV"));
  const Vantor::Sound b = Resources::loadSoundBuffer("SHORT.WAV");
  ASSERT_FALSE(a->isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_EQ(a->timeLength(), 4000u);
  EXPECT_EQ(b.timeLength(), 20u);
  a.reset();
  EXPECT_EQ(b.timeLength(), 20u);
}

TEST_F(MorrakSound, SoundLoadsKeepTheReadBuffer) {
  const size_t before = Resources::soundReadCapacity();
  EXPECT_GE(before, size_t(8) << 20);
  EXPECT_FALSE(Resources::loadSoundBuffer("BIG.WAV").isEmpty());
  EXPECT_FALSE(Resources::loadSoundBuffer("SHORT.WAV").isEmpty());
  EXPECT_EQ(Resources::soundReadCapacity(), before);
}

TEST_F(MorrakSound, CachesBuildEachNameOnce) {
  int built = 0;
  bool fail = false;
  morrak->setSoundFxBuilder([&](std::string_view name, bool wav) {
    ++built;
    if (fail) throw std::runtime_error("no");
    return wav ? SoundFx(Resources::loadSoundBuffer(name)) : SoundFx(Vantor::Sound());
  });

  const SoundFx* a = morrak->loadSoundFx("MENU_CLICK");
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(morrak->loadSoundFx("MENU_CLICK"), a);
  EXPECT_EQ(built, 1);
  const SoundFx* lower = morrak->loadSoundFx("menu_click");
  EXPECT_NE(lower, a);
  EXPECT_EQ(built, 2);

  {
    LogCapture log;
    EXPECT_EQ(morrak->loadSoundFx(""), nullptr);
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(log.lines().empty());
  }

  fail = true;
  {
    LogCapture log;
    EXPECT_EQ(morrak->loadSoundFx("BROKEN"), nullptr);
    EXPECT_EQ(morrak->loadSoundWavFx("BROKEN.WAV"), nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<LogCapture::Line>{{Log::Error, "unable to load soundfx \"BROKEN\""},
                                             {Log::Error, "unable to load soundfx \"BROKEN.WAV\""}}));
  }
  fail = false;
  EXPECT_NE(morrak->loadSoundFx("BROKEN"), nullptr);
  EXPECT_EQ(built, 5);
  // The two caches are apart.
  const SoundFx* wav = morrak->loadSoundWavFx("MENU_CLICK");
  EXPECT_NE(wav, a);
  EXPECT_TRUE(wav->isEmpty());
}

TEST_F(MorrakSound, MissingDefinitionsAreCachedAsEmptyEffects) {
  LogCapture log;
  const SoundFx* none = morrak->loadSoundFx("nosuch_sound");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isEmpty());
  EXPECT_EQ(morrak->loadSoundFx("nosuch_sound"), none);
  EXPECT_EQ(log.lines(),
            (std::vector<LogCapture::Line>{{Log::Error, "unable to load sound fx: NOSUCH_SOUND"}}));

  // A name that is a wave file plays that file; so does the wave cache.
  const SoundFx* named = morrak->loadSoundFx("short.wav");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->variants(), 1u);
  const SoundFx* file = morrak->loadSoundWavFx("SHORT.WAV");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->variants(), 1u);
  EXPECT_TRUE(morrak->loadSoundWavFx("MISSING.WAV")->isEmpty());
}

TEST_F(MorrakSound, FinishedEffectsAreSweptWhenTheNextStarts) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no sound effects are made";
  const SoundFx* shortFx = morrak->loadSoundWavFx("SHORT.WAV");
  ASSERT_FALSE(shortFx->isEmpty());

  morrak->emitGlobalSound(shortFx);
  EXPECT_EQ(morrak->globalSoundCount(), 1u);
  waitPlayed(200);
  // Nothing to play: nothing swept either.
  morrak->emitGlobalSound(static_cast<const SoundFx*>(nullptr));
  EXPECT_EQ(morrak->globalSoundCount(), 1u);

  for (int i = 0; i < 10; ++i) {
    morrak->emitGlobalSound(shortFx);
    waitPlayed(100);
  }
  EXPECT_EQ(morrak->globalSoundCount(), 1u);

  // Playing ones stay; finished ones go from any place in the list.
  morrak->emitGlobalSoundWav("LONG.WAV");
  morrak->emitGlobalSound(shortFx);
  morrak->emitGlobalSound(Vantor::Sound());  // an empty clip counts as finished at once
  waitPlayed(200);
  morrak->emitGlobalSound("nosuch_sound");
  EXPECT_EQ(morrak->globalSoundCount(), 2u);
}

TEST_F(MorrakSound, TwoThreadsPlayAtOnce) {
  const SoundFx* shortFx = morrak->loadSoundWavFx("SHORT.WAV");
  // Paced so that finished effects are swept and the device never runs out of sources.
  auto player = [&] {
    for (int i = 0; i < 150; ++i) {
      morrak->emitGlobalSound(shortFx);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  };
  std::thread other(player);
  player();
  other.join();

  // Silent effects use no sources, so both threads can go flat out: each play pushes and sweeps.
  const SoundFx* silent = morrak->loadSoundWavFx("MISSING.WAV");
  auto fast             = [&] {
    for (int i = 0; i < 5000; ++i) morrak->emitGlobalSound(silent);
  };
  std::thread second(fast);
  fast();
  second.join();
  const size_t n = morrak->globalSoundCount();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 300u);
  waitPlayed(100);
  morrak->emitGlobalSound(shortFx);
  EXPECT_EQ(morrak->globalSoundCount(), 1u);
}

}  // namespace
