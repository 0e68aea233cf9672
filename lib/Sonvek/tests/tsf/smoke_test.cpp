/*
 * Plays key 60 on a one-zone bank with a looping sine and requires the 1024 rendered frames to
 * peak above 0.1.
 */
#include <gtest/gtest.h>
#include <sonvek_kit/hydrabuilder.h>
TEST(TsfSmoke, Plays) {
  using namespace sonvek_kit;
  SampleSpec s; s.data = sine(441, 44100, 100); s.loopEnd = 100;
  Hydra h = singleZoneHydra(s, {gen(54, 1)});
  tsf* f = loadSynth(h);
  ASSERT_TRUE(f);
  EXPECT_TRUE(tsf_note_on(f, 0, 60, 1.0f));
  std::vector<float> buf(2048);
  tsf_render_float(f, buf.data(), 1024, 0, 1);
  float m = 0; for (float v : buf) m = std::max(m, std::abs(v));
  EXPECT_GT(m, 0.1f);
  tsf_close(f);
}
