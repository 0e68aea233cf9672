// Heard on the sound layer's wave output: a looping sound object near the listener reaches the
// output, one out of its range adds nothing.
#include "../shell/morrakfixture.h"

#include <resources.h>
#include <sound/soundfx.h>
#include <sound/worldsound.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <skarda/vobs/sound.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>
#include <vantor_kit/wavecapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

class WorldSoundWave : public morrakfixture::MorrakFixture {
 protected:
  // In the child: one looping object at x, the world ticked for a second and a half.
  void playInChild(float x) {
    if (!vantor_kit::WaveCapture::isChild()) GTEST_SKIP() << "runs in the wave output check's own process";
    const auto b = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, 22050 / 5));
    folder.file("_work/sounds/HUM.WAV", std::string(reinterpret_cast<const char*>(b.data()), b.size()));
    make();
    morrak->setSoundFxBuilder(
        [](std::string_view name, bool) { return SoundFx(Resources::loadSoundBuffer(std::string(name) + ".WAV")); });
    World w("HUM.ZEN");
    Npc player(w, size_t(-1), "");
    skarda::VSound v;
    v.type              = skarda::VirtualObjectType::zCVobSound;
    v.vob_name          = "HUM";
    v.sound_name        = "HUM";
    v.mode              = skarda::SoundMode::LOOP;
    v.radius            = 1000;
    v.initially_playing = true;
    v.position          = {x, 0, 0};
    w.sound().addSound(v);
    for (int i = 0; i < 75; ++i) {
      w.setTickCount(uint64_t(i) * 20);
      w.sound().tick(player);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static float peakOf(const vantor_kit::WaveFile& w) {
    float peak = 0;
    for (int16_t s : w.samples()) peak = std::max(peak, std::abs(float(s) / 32768.f));
    return peak;
  }
};

TEST_F(WorldSoundWave, ChildNear) {
  playInChild(300);
}

TEST_F(WorldSoundWave, ChildOutOfRange) {
  // Within the start distance (radius + 800) but beyond the radius: started, yet silent.
  playInChild(1500);
}

TEST_F(WorldSoundWave, LoopingObjectInRangeIsHeardOutOfRangeAddsNothing) {
  if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
  struct Case {
    const char* child;
    bool heard;
  } cases[] = {{"WorldSoundWave.ChildNear", true}, {"WorldSoundWave.ChildOutOfRange", false}};
  for (const auto& c : cases) {
    vantor_kit::WaveCapture capture;
    const auto w = capture.run(c.child);
    ASSERT_TRUE(w.has_value()) << capture.error();
    ASSERT_GT(w->samples().size(), 44100u) << c.child;
    if (c.heard) {
      EXPECT_GT(peakOf(*w), 0.1f) << c.child;
    } else {
      // The output's own rounding may leave a step of one.
      EXPECT_LE(peakOf(*w), 2.f / 32768.f) << c.child;
    }
  }
}

}  // namespace
