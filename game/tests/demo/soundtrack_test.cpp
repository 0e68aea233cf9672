// The measures the play-through takes of the program's sound output, on sounds made here whose
// answers are known: a tone's level in windows, where bursts of it start, and how a clip is found
// in a mix.
#include "soundtrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using demorun::Soundtrack;

Soundtrack silence(uint32_t rate, double seconds) {
  Soundtrack s;
  s.rate = rate;
  s.samples.assign(size_t(rate * seconds), 0.f);
  return s;
}

void addTone(Soundtrack& s, double hertz, double amplitude, double from, double to) {
  for (size_t i = size_t(from * s.rate); i < std::min(s.samples.size(), size_t(to * s.rate)); ++i)
    s.samples[i] += float(amplitude * std::sin(2 * std::numbers::pi * hertz * double(i) / s.rate));
}

// The bytes of a wave file as OpenAL's output writes it while it is still open: the data chunk's
// length not yet filled in.
std::string openWaveFile(const std::vector<int16_t>& stereo) {
  std::string b = "RIFF....WAVEfmt ";
  const auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(char(v >> (8 * i)));
  };
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(44100 * 4, 4);
  put(4, 2);
  put(16, 2);
  b += "data";
  put(0, 4);
  for (int16_t v : stereo) put(uint16_t(v), 2);
  return b;
}

TEST(Soundtrack, ReadsTheSamplesOfAnOutputStillOpen) {
  const std::string bytes = openWaveFile({16384, 0, -32768, -32768, 100, 300});
  EXPECT_EQ(demorun::sampleStart(bytes), 44u);
  const Soundtrack s = demorun::soundtrackOf(bytes);
  EXPECT_EQ(s.rate, 44100u);
  ASSERT_EQ(s.samples.size(), 3u) << "the channels are averaged into one";
  EXPECT_FLOAT_EQ(s.samples[0], 0.25f);
  EXPECT_FLOAT_EQ(s.samples[1], -1.f);
  EXPECT_FLOAT_EQ(s.samples[2], 200.f / 32768.f);
  EXPECT_TRUE(demorun::soundtrackOf("not a wave file").samples.empty());
}

TEST(Soundtrack, FindsBurstsOfOneToneBesideAnother) {
  Soundtrack s = silence(44100, 1.0);
  // A steady hum at another pitch all along, and three bursts of the tone looked for.
  addTone(s, 220.5, 0.3, 0, 1);
  for (const double at : {0.1, 0.4, 0.7}) addTone(s, 882, 0.2, at, at + 0.06);
  const auto levels = demorun::toneLevels(s, 0, s.samples.size(), 441, 882);
  ASSERT_EQ(levels.size(), 100u);
  EXPECT_NEAR(levels[12], 0.2, 0.02) << "inside the first burst";
  EXPECT_LT(levels[30], 0.02) << "between bursts, beside the hum";
  EXPECT_EQ(demorun::onsets(levels, 0.1), (std::vector<size_t>{10, 40, 70}));
}

TEST(Soundtrack, MatchesAClipInAMixAndNotAnother) {
  Soundtrack clip = silence(11025, 0.3);
  addTone(clip, 700, 0.5, 0, 0.1);
  addTone(clip, 500, 0.5, 0.1, 0.2);
  addTone(clip, 600, 0.5, 0.2, 0.3);
  Soundtrack mix = silence(11025, 1.0);
  addTone(mix, 220.5, 0.1, 0, 1);
  for (size_t i = 0; i < clip.samples.size(); ++i) mix.samples[5000 + i] += clip.samples[i];
  EXPECT_GT(demorun::bestCorrelation(mix, clip, 0, mix.samples.size()), 0.9);
  // A steady tone of the clip's first pitch is not the clip.
  Soundtrack steady = silence(11025, 1.0);
  addTone(steady, 700, 0.5, 0, 1);
  EXPECT_LT(demorun::bestCorrelation(steady, clip, 0, steady.samples.size()), 0.6);
  EXPECT_EQ(demorun::resampled(clip, 22050).samples.size(), 2 * clip.samples.size());
}

}  // namespace
