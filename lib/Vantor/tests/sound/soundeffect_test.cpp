/*
 * Plays generated WAVE and Vorbis clips as SoundEffect objects of a SoundDevice and checks them
 * twice: through the public getters, and by asking OpenAL about the source and buffer behind the
 * effect. The direct queries run inside onContext with the test's own device. Every test first
 * skips itself when OpenAL cannot be used, before a device is made. Playback advances on its own
 * schedule, so the tests wait with eventually instead of assuming when a clip ends.
 */
#include "soundaccess.h"
#include "soundalaccess.h"

#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/sound/sound.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <type_traits>

using namespace Vantor;
using namespace VantorKit;
using SoundTests::decode;
using SoundTests::eventually;
using SoundTests::onContext;
namespace al  = SoundTests::al;
namespace alc = SoundTests::alc;

namespace {

// A tone of `ms` milliseconds, mono 16-bit at 44.1 kHz.
Sound tone(size_t ms) {
  // Multiplying before dividing keeps short tones exact: 50 ms gives 44100 * 50 / 1000 = 2205
  // samples, while 50 / 1000 alone would already be 0.
  return decode(pcm16Wave(1, 44100, sineSamples(1, 44100, 44100 * ms / 1000)));
}

// Reads the state from OpenAL itself, which tells initial, paused and stopped apart where
// isFinished gives only yes or no.
ALint sourceState(const SoundDevice& dev, const SoundEffect& e) {
  return onContext(dev, [&] {
    ALint state = 0;
    al::getSourcei(SoundEffectAccess::source(e), AL_SOURCE_STATE, &state);
    return state;
  });
}

}  // namespace

// Setters on an effect without a source must be dropped, not remembered: volume and position still
// read 0 after 0.5 and (1, 2, 3) were set.
TEST(SoundEffectEmpty, HasNoSourceAndIgnoresEverything) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  SoundEffect fromClip = dev.load(Sound());
  SoundEffect byDefault;
  for (SoundEffect* e : {&fromClip, &byDefault}) {
    e->play();
    e->pause();
    e->setPosition(1, 2, 3);
    e->setPosition(Vec3(1, 2, 3));
    e->setMaxDistance(10);
    e->setVolume(0.5f);
    EXPECT_TRUE(e->isEmpty());
    EXPECT_TRUE(e->isFinished());
    EXPECT_EQ(e->volume(), 0.f);
    EXPECT_EQ(e->position(), Vec3(0, 0, 0));
    EXPECT_EQ(e->x(), 0.f);
    EXPECT_EQ(e->y(), 0.f);
    EXPECT_EQ(e->z(), 0.f);
    EXPECT_EQ(e->currentTime(), 0u);
    EXPECT_EQ(e->timeLength(), 0u);
  }
  // A file that is no sound container decodes to an empty clip, and so to an empty effect.
  const std::vector<uint8_t> notSound = {'A', 'B', 'C', 'D', 'E'};
  MemReader in(notSound);
  EXPECT_TRUE(dev.load(in).isEmpty());
}

TEST(SoundEffectClip, MadeStoppedWithItsSourceSettings) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  const Sound clip = tone(50);
  SoundEffect e    = dev.load(clip);
  ASSERT_FALSE(e.isEmpty());
  // AL_INITIAL, not AL_STOPPED: loading must not have played or stopped the source.
  EXPECT_EQ(sourceState(dev, e), AL_INITIAL);
  EXPECT_EQ(e.timeLength(), 50u);
  onContext(dev, [&] {
    ALint buffer = 0;
    al::getSourcei(SoundEffectAccess::source(e), AL_BUFFER, &buffer);
    EXPECT_EQ(ALuint(buffer), SoundEffectAccess::buffer(e));
    // Starts at -1 so that a query that wrote nothing cannot pass for the expected 0. OpenAL's own
    // default is 1, so a 0 here was set by the load.
    ALfloat ref = -1;
    al::getSourcef(SoundEffectAccess::source(e), AL_REFERENCE_DISTANCE, &ref);
    EXPECT_EQ(ref, 0.f);
    ALint size = 0;
    al::getBufferi(SoundEffectAccess::buffer(e), AL_SIZE, &size);
    // 50 ms at 44.1 kHz is 2205 mono frames of 2 bytes each, 4410 bytes.
    EXPECT_EQ(size, 2 * 2205);
    return 0;
  });

  e.setPosition(Vec3(1.5f, -2, 300));
  EXPECT_EQ(e.position(), Vec3(1.5f, -2, 300));
  e.setPosition(1.5f, -2, 300);
  e.setVolume(0.5f);
  e.setMaxDistance(1200);
  EXPECT_EQ(e.x(), 1.5f);
  EXPECT_EQ(e.y(), -2.f);
  EXPECT_EQ(e.z(), 300.f);
  EXPECT_FLOAT_EQ(e.volume(), 0.5f);
  onContext(dev, [&] {
    ALfloat max = 0;
    al::getSourcef(SoundEffectAccess::source(e), AL_MAX_DISTANCE, &max);
    EXPECT_EQ(max, 1200.f);
    return 0;
  });
}

TEST(SoundEffectClip, PlaysToTheEndAndRestarts) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  SoundEffect e = dev.load(tone(60));
  EXPECT_TRUE(e.isFinished());  // made, never played
  e.play();
  EXPECT_FALSE(e.isFinished());
  ASSERT_TRUE(eventually([&] { return e.isFinished(); }));
  EXPECT_EQ(sourceState(dev, e), AL_STOPPED);

  e.play();  // a stopped clip plays again from the start
  EXPECT_FALSE(e.isFinished());
  // The time must have gone back: a clip still standing at its end would not read below its full
  // 60 ms.
  EXPECT_LT(e.currentTime(), 60u);
  ASSERT_TRUE(eventually([&] { return e.isFinished(); }));
}

TEST(SoundEffectClip, PausedIsNotFinished) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  SoundEffect e = dev.load(tone(2000));
  e.play();
  // The pause has to land inside the clip, so wait until time has moved; 2000 ms leaves ample room
  // before the end.
  ASSERT_TRUE(eventually([&] { return e.currentTime() > 0; }));
  e.pause();
  EXPECT_EQ(sourceState(dev, e), AL_PAUSED);
  EXPECT_FALSE(e.isFinished());
  const auto at = e.currentTime();
  EXPECT_LT(at, 2000u);
  e.play();  // resumes where it was
  // Equality is allowed because the mixer may not have advanced between the two calls.
  EXPECT_GE(e.currentTime(), at);
  EXPECT_FALSE(e.isFinished());
}

TEST(SoundEffectClip, KeepsTheClipDataAndLoadsFromFilesAndStreams) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  // The Sound is a temporary that dies with this statement, yet the effect is played further down,
  // so it must not depend on the caller's object.
  SoundEffect fromTemporary = dev.load(tone(30));
  EXPECT_EQ(fromTemporary.timeLength(), 30u);

  // 441 * 4 = 1764 frames, which is 40 ms at 44.1 kHz.
  const auto bytes = pcm16Wave(1, 44100, sineSamples(1, 44100, 441 * 4));
  MemReader in(bytes);
  SoundEffect fromStream = dev.load(in);
  EXPECT_EQ(fromStream.timeLength(), 40u);

  // The process id keeps test processes running side by side from writing the same file.
  const auto path =
      std::filesystem::temp_directory_path() / ("vantor-effect-" + std::to_string(::getpid()) + ".ogg");
  {
    const auto ogg = vorbisSineClip(2, 44100, 4410);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
  }
  SoundEffect fromFile = dev.load(path.string().c_str());
  // The file goes before the effect is played: the load must have taken in all it needs.
  std::filesystem::remove(path);
  EXPECT_EQ(fromFile.timeLength(), 100u);

  for (SoundEffect* e : {&fromTemporary, &fromStream, &fromFile}) {
    e->play();
    EXPECT_TRUE(eventually([&] { return e->isFinished(); }));
  }
  // A file that cannot be opened throws, unlike readable bytes of an unknown format, which give an
  // empty effect.
  EXPECT_THROW(dev.load("/nonexistent/clip.wav"), std::system_error);
}

TEST(SoundEffectClip, LibraryRefusalsAreAllocationFailures) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  // A rate of 0 loads as a clip, but no buffer takes it.
  WaveFmt f;
  f.samplesPerSec        = 0;
  // The clip holds 100 samples, but at rate 0 its length must read as 0 instead of dividing by
  // zero.
  const Sound silentRate = decode(WaveWriter().fmt(f).data(std::vector<int16_t>(100)).bytes());
  EXPECT_EQ(silentRate.timeLength(), 0u);
  EXPECT_THROW(dev.load(silentRate), std::bad_alloc);

  // A clip with no bytes, or a trailing partial frame, still makes an effect.
  EXPECT_FALSE(dev.load(decode(WaveWriter().fmt(WaveFmt()).bytes())).isEmpty());
  EXPECT_FALSE(
      dev.load(decode(WaveWriter().fmt(WaveFmt()).data(std::vector<uint8_t>{1, 2, 3}).bytes())).isEmpty());

  // Running out of sources: each failure cleans up after itself, and effects work again afterwards.
  const Sound clip = tone(10);
  std::vector<SoundEffect> effects;
  size_t failures = 0;
  // Counts on the source limit lying below the bound of 1100. Going on to three failures shows
  // that a failed load leaves the device fit for the next attempt.
  for (int i = 0; i < 1100 && failures < 3; ++i) {
    try {
      effects.push_back(dev.load(clip));
    } catch (const std::bad_alloc&) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 3u);
  const size_t made = effects.size();
  effects.clear();
  // Exactly as many effects fit as before and one more fails, so neither the failed loads nor the
  // destroyed effects kept a source.
  for (size_t i = 0; i < made; ++i) effects.push_back(dev.load(clip));
  EXPECT_THROW(dev.load(clip), std::bad_alloc);
}

TEST(SoundEffectMoves, ConstructTakesAssignmentSwaps) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  // An effect owns its source; a copy would leave two owners to release it.
  static_assert(!std::is_copy_constructible_v<SoundEffect>);
  static_assert(!std::is_copy_assignable_v<SoundEffect>);

  SoundDevice dev;
  SoundEffect a   = dev.load(tone(3000));
  const ALuint sa = SoundEffectAccess::source(a);
  SoundEffect taken(std::move(a));
  EXPECT_FALSE(SoundEffectAccess::hasImpl(a));
  EXPECT_EQ(SoundEffectAccess::source(taken), sa);

  taken.play();
  {
    SoundEffect other = dev.load(tone(20));
    const ALuint so   = SoundEffectAccess::source(other);
    // Assignment exchanges the two implementations, so `other` now owns the source sa and releases
    // it at the closing brace. The tone of 3000 ms is long enough to be still playing here.
    taken             = std::move(other);
    EXPECT_EQ(SoundEffectAccess::source(taken), so);
    EXPECT_EQ(SoundEffectAccess::source(other), sa);
    EXPECT_EQ(sourceState(dev, other), AL_PLAYING);  // the former effect lives on in `other`...
  }
  // ...and goes with it.
  EXPECT_FALSE(onContext(dev, [&] { return al::isSource(sa) == AL_TRUE; }));
  a = dev.load(tone(10));  // a moved-from effect can be assigned to
  EXPECT_FALSE(a.isEmpty());
}
