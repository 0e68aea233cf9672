#include "musicplayer/mixer.h"

#include <countingnew.h>
#include <game_kit/dx8/handmusic.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sixteen instruments that sound through the whole pattern, each under a volume curve; once the
// voices, the instrument list and the note table have grown, rendering allocates nothing.
TEST(Dx8MixerAlloc, SteadyRenderingAllocatesNothing) {
  game_kit::HandPattern p = game_kit::handPattern(500, {});
  p.instruments.assign(16, game_kit::HandInstrument{0.8f, 1});
  for (size_t i = 0; i < 16; ++i) {
    p.notes.push_back({0, 500, uint8_t(48 + i), i});
    p.notes.push_back({250, 100, uint8_t(72 + i), i});
    p.curves.push_back({0, 400, Dx8::DMUS_CURVES_SINE, 0.2f, 1.0f, i});
  }
  game_kit::HandMusic hm({p});
  Dx8::Mixer m;
  m.setMusic(hm.music);
  std::vector<int16_t> out(2048 * 2);
  for (int i = 0; i < 200; ++i) m.mix(out.data(), 1024);  // several whole patterns

  for (size_t frames : {size_t(1024), size_t(2048), size_t(333)}) {
    const size_t before = allocationCount();
    for (int i = 0; i < 60; ++i) m.mix(out.data(), frames);
    EXPECT_EQ(allocationCount() - before, 0u) << frames;
  }
  bool sound = false;
  for (int16_t v : out) sound = sound || v != 0;
  EXPECT_TRUE(sound);
}

}  // namespace
