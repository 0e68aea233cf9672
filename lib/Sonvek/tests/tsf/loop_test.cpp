// Sample modes, loop points with their offsets, and the seam of a loop.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsftest;

namespace {

// 2,000 samples of a 441 Hz sine; the loop is given per case.
SampleSpec longSine(uint32_t loopStart, uint32_t loopEnd, size_t count = 2000) {
  SampleSpec s;
  s.data      = sine(441, 44100, count);
  s.loopStart = loopStart;
  s.loopEnd   = loopEnd;
  return s;
}

}  // namespace

TEST(TsfLoop, SampleModesDecideWhetherAndHowLongToLoop) {
  struct Case {
    int mode;
    bool soundsAfterSampleLength;  // while held
    bool endsSoonAfterRelease;     // with a release of 1 s
  } cases[] = {{0, false, true}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (auto c : cases) {
    Hydra h = singleZoneHydra(longSine(500, 1500), {gen(kSampleModes, c.mode), gen(kReleaseVolEnv, 0)});
    Synth f = load(h);
    tsf_note_on(f.get(), 0, 60, 1.0f);
    render(f.get(), 4410);
    EXPECT_EQ(tsf_active_voice_count(f.get()) == 1, c.soundsAfterSampleLength) << c.mode;
    tsf_note_off(f.get(), 0, 60);
    render(f.get(), 2000);
    EXPECT_EQ(tsf_active_voice_count(f.get()) == 0, c.endsSoonAfterRelease) << c.mode;
  }
}

TEST(TsfLoop, LoopPointsTakeTheirFineAndCoarseOffsets) {
  // Sample loop points at the start; the zone moves them to 33,000 .. 33,100 (coarse 32,768).
  SampleSpec s = longSine(0, 0, 33200);
  Hydra h =
      singleZoneHydra(s, {gen(kSampleModes, 1), gen(kStartLoopOffset, 232), gen(kStartLoopOffsetCoarse, 1),
                          gen(kEndLoopOffset, 332), gen(kEndLoopOffsetCoarse, 1)});
  Synth f = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  render(f.get(), 44100);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
  auto out = left(render(f.get(), 4410));
  EXPECT_NEAR(pitchOf(out, 0), 441.0, 0.5);
  EXPECT_GT(peak(out), 0.3);
}

TEST(TsfLoop, LoopsAreClampedIntoTheSample) {
  struct Case {
    const char* what;
    uint32_t loopStart, loopEnd;
    bool loops;
  } cases[] = {{"end past the sample", 1000, 5000, true},
               {"empty after clamping", 2500, 3000, false},
               {"end before start", 1500, 500, false}};
  for (auto c : cases) {
    Synth f = load(singleZoneHydra(longSine(c.loopStart, c.loopEnd), {gen(kSampleModes, 1)}));
    tsf_note_on(f.get(), 0, 60, 1.0f);
    render(f.get(), 8820);
    EXPECT_EQ(tsf_active_voice_count(f.get()) == 1, c.loops) << c.what;
  }
}

TEST(TsfLoop, InterpolationIsContinuousAcrossTheSeam) {
  // The loop starts at a crest, so a seam that read anything but the loop start would jump.
  SampleSpec s = longSine(25, 125, 200);
  Hydra h      = singleZoneHydra(s, {gen(kSampleModes, 1), gen(kFineTune, 37), gen(kAttackVolEnv, -12000)});
  Synth f      = load(h);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  render(f.get(), 441);
  auto out    = left(render(f.get(), 20000));
  double jump = 0;
  for (size_t i = 1; i < out.size(); ++i) jump = std::max(jump, double(std::fabs(out[i] - out[i - 1])));
  double slope = 2 * M_PI * 451.0 / 44100 * 0.5 * std::sqrt(0.5);
  EXPECT_LT(jump, slope * 1.1);
}

TEST(TsfLoop, ExtremePitchesStayInsideThePoolAndFinite) {
  // Highest key, widest tuning: the step spans many loops per frame and wraps arithmetically.
  for (int mode : {0, 1}) {
    Hydra h = singleZoneHydra(longSine(10, 20, 64), {gen(kSampleModes, mode), gen(kScaleTuning, 1200),
                                                     gen(kCoarseTune, 120), gen(kFineTune, 99)});
    Synth f = load(h);
    tsf_note_on(f.get(), 0, 127, 1.0f);
    tsf_note_on(f.get(), 0, 0, 1.0f);
    for (int block = 0; block < 20; ++block) {
      auto out = render(f.get(), 512);
      for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
  }
}
