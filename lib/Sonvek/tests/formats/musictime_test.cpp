/*
 * Checks the conversions between ticks, seconds, sample counts and grid positions. Each test runs
 * a table of signatures, tempos or counts through the functions and compares with values worked
 * out by hand. Sample counts are values over all channels, so stereo doubles them.
 */
#include <sonvek/util/musictime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

DmTimeSignature sig(uint8_t beats, uint8_t beat, uint16_t grids = 4) {
  return DmTimeSignature{beats, beat, grids};
}

TEST(DmMusicTime, ConstantsAndLengths) {
  EXPECT_EQ(DmInt_TICKS_PER_QUARTER_NOTE, 768);
  EXPECT_EQ(DmInt_DEFAULT_TEMPO, 100);
  EXPECT_EQ(DmInt_DEFAULT_SAMPLE_RATE, 44100);
  EXPECT_EQ(DmInt_DEFAULT_SCALE_PATTERN, 0xAB5AB5);
  struct Case {
    DmTimeSignature signature;
    uint32_t beat, measure;
  };
  // A beat is 3072 / beat ticks, so 6/8 gives 384 and a measure of 6 * 384 = 2304. A beat of 0
  // counts as 256: 3072 / 256 = 12. With no beats the measure is 1 rather than 0.
  const Case cases[] = {
      {sig(4, 4), 768, 3072}, {sig(6, 8), 384, 2304},  {sig(4, 0), 12, 48},
      {sig(0, 4), 768, 1},    {sig(3, 2), 1536, 4608},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dm_getBeatLength(c.signature), c.beat)
        << int(c.signature.beats_per_measure) << "/" << int(c.signature.beat);
    EXPECT_EQ(Dm_getMeasureLength(c.signature), c.measure)
        << int(c.signature.beats_per_measure) << "/" << int(c.signature.beat);
  }
}

TEST(DmMusicTime, TicksAndSampleCounts) {
  const DmTimeSignature common = sig(4, 4);
  EXPECT_DOUBLE_EQ(Dm_getTicksPerSecond(common, 100), 1280.0);
  EXPECT_DOUBLE_EQ(Dm_getTicksPerSample(common, 100, 44100), 1280.0 / 44100.0);
  struct Case {
    uint32_t ticks;
    double tempo;
    uint8_t channels;
    uint32_t values;
  };
  // At tempo 100 there are 768 * 100 / 60 = 1280 ticks a second, so 768 ticks last 0.6 s: 26460
  // values in mono and 52920 in stereo. The loop also converts each count back to its ticks.
  const Case cases[] = {
      {768, 100, 2, 52920},
      {768, 100, 1, 26460},
      {3072, 120, 2, 176400},
      {0, 100, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dm_getSampleCountForDuration(c.ticks, common, c.tempo, 44100, c.channels), c.values) << c.ticks;
    EXPECT_EQ(Dm_getDurationForSampleCount(c.values, common, c.tempo, 44100, c.channels), c.ticks)
        << c.values;
  }
  // 1 value at tempo 100 stereo is 0.0145 ticks; 35 are 0.508: halves and above round up.
  EXPECT_EQ(Dm_getDurationForSampleCount(34, common, 100, 44100, 2), 0u);
  EXPECT_EQ(Dm_getDurationForSampleCount(35, common, 100, 44100, 2), 1u);
}

TEST(DmMusicTime, NonFiniteAndHugeResultsSaturate) {
  const DmTimeSignature common = sig(4, 4);
  const double nan             = std::numeric_limits<double>::quiet_NaN();
  const double inf             = std::numeric_limits<double>::infinity();
  struct Case {
    double tempo;
    uint32_t samplesForTicks, ticksForSamples;
  };
  // Tempo 0 divides by zero on the way to samples, giving infinity and so UINT32_MAX, but
  // multiplies to 0 on the way to ticks. Negative and NaN results become 0. The clamp is needed
  // because converting an out-of-range double to an integer is undefined in C++.
  const Case cases[] = {
      {0.0, UINT32_MAX, 0}, {-50.0, 0, 0}, {nan, 0, 0}, {inf, 0, UINT32_MAX}, {1e-9, UINT32_MAX, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dm_getSampleCountForDuration(768, common, c.tempo, 44100, 2), c.samplesForTicks) << c.tempo;
    EXPECT_EQ(Dm_getDurationForSampleCount(1000, common, c.tempo, 44100, 2), c.ticksForSamples) << c.tempo;
  }
  EXPECT_EQ(Dm_getDurationForSampleCount(UINT32_MAX, common, 1e6, 44100, 1), UINT32_MAX);
}

TEST(DmMusicTime, GridPositionsBecomeTicks) {
  struct Case {
    uint32_t grid;
    int32_t offset;
    DmTimeSignature signature;
    uint32_t tick;
  };
  // Grid 3 at 2 grids per beat is one beat plus one grid: 768 + 384 - 10 = 1142.
  const Case cases[] = {
      {3, -10, sig(4, 4, 2), 1142},
      {0, 0, sig(4, 4, 2), 0},
      {4, 5, sig(4, 4, 4), 773},
      {3, 0, sig(4, 4, 0), 2304},  // no grids per beat counts one grid per beat
  };
  for (const Case& c : cases) EXPECT_EQ(Dm_getTimeOffset(c.grid, c.offset, c.signature), c.tick) << c.grid;
}

}  // namespace
