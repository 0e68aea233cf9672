#include "../shell/morrakfixture.h"

#include "gamemusic.h"
#include "graphics/shaders.h"
#include "ui/videowidgetcontext.h"

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/ffmpegrunner.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/pictures.h>
#include <skarda/stream.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/wavecapture.h>
#include <vantor_kit/windowdriver.h>

#include <Vantor/graphics/device.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

using namespace BinkKit;

namespace {

constexpr float volume = 0.5f;

// About 1.5 s of one audio track of random coefficients, one block per frame, at a frame rate
// that makes each frame's audio exactly one frame long.
std::vector<uint8_t> heardVideo(uint16_t rate, bool stereo) {
  const TrackLayout track{rate, uint16_t(stereo ? 0x2000 : 0)};
  FileLayout probeLayout = filledVideo(16, 16, 1, {track});
  OpenVideo probe(probeLayout);
  const Bink::Video::AudioCtx& a = probe.video.aud[0];
  // A block gives frameLen - overlapLen samples per transform channel; a stereo track's frames
  // take two samples each.
  const uint32_t perBlock = a.channelsCnt * (a.frameLen - a.overlapLen) / (stereo ? 2 : 1);
  const int frames        = int(1.5 * rate / perBlock);
  FileLayout layout       = filledVideo(16, 16, frames, {track}, rate, perBlock);
  for (int f = 0; f < frames; ++f) {
    std::vector<AudioChannel> chans;
    for (uint32_t ch = 0; ch < a.channelsCnt; ++ch) {
      // Quiet enough that no sample reaches full scale: small quantisers, small end values.
      AudioChannel c = randomAudioChannel(a.frameLen, a.numBands, uint32_t(100 * f + ch), 3);
      for (uint8_t& b : c.bands) b = uint8_t(24 + b % 24);
      c.c0.exp = c.c1.exp = 0;
      chans.push_back(c);
    }
    BitWriter block;
    writeAudioBlock(block, a.isDct, chans);
    layout.frames[f].audio = {writeAudioSection({block})};
  }
  return writeFile(layout);
}

// Plays a video through a context in real time, in the child whose output is a wave file.
class VideoHeardChild : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    if (!vantor_kit::WaveCapture::isChild()) GTEST_SKIP() << "runs in the listening test's own process";
    lock.emplace();
    MorrakFixture::SetUp();
    make();
    Morrak::settingsSetF("SOUND", "soundVolume", volume);
    music   = std::make_unique<GameMusic>();
    shaders = std::make_unique<Shaders>();
  }
  void TearDown() override {
    if (!lock) return;
    if (dev != nullptr) dev->waitIdle();
    shaders.reset();
    music.reset();
    MorrakFixture::TearDown();
  }

  void play(const std::vector<uint8_t>& bytes) {
    std::vector<std::byte> b(bytes.size());
    std::memcpy(b.data(), bytes.data(), b.size());
    VideoWidget::Context ctx(skarda::Read::from(std::move(b)));
    for (uint8_t slot = 0; !ctx.isFinished(); slot ^= 1) ctx.advance(*dev, slot);
    // The last frame's audio plays out.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }

  std::optional<vantor_kit::DisplayLock> lock;
  std::unique_ptr<GameMusic> music;
  std::unique_ptr<Shaders> shaders;
};

TEST_F(VideoHeardChild, Stereo44100) {
  play(heardVideo(44100, true));
}

TEST_F(VideoHeardChild, Mono22050) {
  play(heardVideo(22050, false));
}

// Channel c of interleaved samples, as doubles.
std::vector<double> channel(const std::vector<int16_t>& s, size_t channels, size_t c) {
  std::vector<double> out;
  for (size_t i = c; i < s.size(); i += channels) out.push_back(s[i]);
  return out;
}

size_t onset(const std::vector<double>& s, double threshold) {
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > threshold) return i;
  return s.size();
}

double crossingsPerSecond(const std::vector<double>& s, size_t from, size_t n, double rate) {
  size_t crossings = 0;
  for (size_t i = from + 1; i < from + n; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return double(crossings) * rate / double(n);
}

// Where a track sounds in one channel of samples in output units: from the first to one past the
// last sample above the threshold, and the longest run of silence between them.
struct Sounding {
  size_t start = 0, end = 0, longestSilence = 0;
  // Silent runs longer than 3 ms inside the track, and their samples.
  size_t gaps = 0, gapSamples = 0;
  double seconds(double rate) const { return double(end - start) / rate; }
};

Sounding sounding(const std::vector<double>& s, double threshold) {
  Sounding r;
  r.start = onset(s, threshold);
  r.end   = s.size();
  while (r.end > r.start && std::abs(s[r.end - 1]) <= threshold) --r.end;
  // An underrun is a block of silence, which the output dithers by a step; the track itself never
  // stays that close to zero for long.
  const size_t gapLength = 44100 * 3 / 1000;
  for (size_t i = r.start, run = 0; i < r.end; ++i) {
    const bool silent = std::abs(s[i]) <= 2;
    if (!silent && run > gapLength) ++r.gaps, r.gapSamples += run;
    run              = silent ? run + 1 : 0;
    r.longestSilence = std::max(r.longestSilence, run);
  }
  return r;
}

// What a viewer hears wrong in a played track: silence inside it, a track stretched or cut short.
// A sanitized build on a loaded machine may decode one frame late once and miss one device request;
// the playback this guards against broke in every few requests.
constexpr size_t kGapsOfALoadedMachine = 1;

void expectHeardWhole(const Sounding& heard, const Sounding& track, double trackRate) {
  constexpr double rate = 44100;
  EXPECT_LE(heard.gaps, kGapsOfALoadedMachine)
      << heard.gaps << " silent gaps inside the track, the longest " << heard.longestSilence * 1000 / rate << " ms";
  // The track at its own rate and with its end, shorter than a device request, heard too.
  const double sounded = heard.seconds(rate) - double(heard.gapSamples) / rate;
  EXPECT_NEAR(sounded, track.seconds(trackRate), 0.005)
      << "sounded for " << sounded << " s, the track lasts " << track.seconds(trackRate) << " s";
}

class VideoHeard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
    if (!vantor_kit::openAlLibraryPresent())
      GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
    if (!FfmpegRunner::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
  }
  FfmpegRunner ffmpeg;
  vantor_kit::WaveCapture capture;
};

// Whether got[at ...] holds want[from ... from + n] within rounding.
bool holds(const std::vector<double>& got, size_t at, const std::vector<double>& want, size_t from,
           size_t n) {
  if (at + n > got.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::abs(got[at + i] - want[from + i]) > 2 + 0.01 * std::abs(want[from + i])) return false;
  return true;
}

TEST_F(VideoHeard, AStereoTrackReachesTheOutputAtTheSoundVolume) {
  const auto ref = ffmpeg.decodeAudio(heardVideo(44100, true), 0);
  ASSERT_TRUE(ref.has_value()) << ffmpeg.lastError();
  const auto w = capture.run("VideoHeardChild.Stereo44100");
  ASSERT_TRUE(w.has_value()) << capture.error();
  ASSERT_EQ(w->channels, 2);
  ASSERT_EQ(w->rate, 44100u);
  const std::vector<int16_t> out = w->samples();
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    // The track as the output must carry it: scaled to 16 bits, then by the sound volume.
    std::vector<double> want;
    for (size_t i = c; i < ref->size(); i += 2)
      want.push_back(std::trunc(double((*ref)[i]) * 32767.5) * volume);
    const std::vector<double> got = channel(out, 2, c);
    // Every sample of the track is there, in order and at its level. Where silence broke in (the
    // device asked before the next frame was decoded), the match resumes after it and counts a gap.
    constexpr size_t run = 16;
    const auto close     = [&](size_t j, size_t i) { return holds(got, j, want, i, 1); };
    const auto resume    = [&](size_t from, size_t i) {
      while (from < got.size() && !holds(got, from, want, i, run)) ++from;
      return from;
    };
    size_t i = 0, j = resume(0, 0), gaps = 0;
    while (j < got.size() && i + run <= want.size()) {
      if (holds(got, j, want, i, run)) {
        i += run, j += run;
        continue;
      }
      while (i < want.size() && j < got.size() && close(j, i)) ++i, ++j;
      if (i + run > want.size()) break;
      j = resume(j, i);
      ++gaps;
    }
    while (i < want.size() && j < got.size() && close(j, i)) ++i, ++j;
    EXPECT_LE(gaps, kGapsOfALoadedMachine) << "silence broke into the track " << gaps << " times";
    EXPECT_EQ(i, want.size()) << "the output loses the track after sample " << i << " of " << want.size();
    const double threshold = 200;
    expectHeardWhole(sounding(got, threshold), sounding(want, threshold), 44100);
  }
}

TEST_F(VideoHeard, AMonoTrackPlaysAtItsOwnRate) {
  const auto ref = ffmpeg.decodeAudio(heardVideo(22050, false), 0);
  ASSERT_TRUE(ref.has_value()) << ffmpeg.lastError();
  const auto w = capture.run("VideoHeardChild.Mono22050");
  ASSERT_TRUE(w.has_value()) << capture.error();
  const std::vector<int16_t> out = w->samples();
  std::vector<double> want(ref->begin(), ref->end());
  const std::vector<double> got = channel(out, 2, 0);
  const size_t start = onset(got, 200), first = onset(want, 0.01);
  ASSERT_GE(want.size(), first + 22050);
  ASSERT_GE(got.size(), start + 44100);
  // One second of the track: as many crossings per second out of the device as in the track.
  const double heard = crossingsPerSecond(got, start, 44100, 44100);
  const double track = crossingsPerSecond(want, first, 22050, 22050);
  EXPECT_NEAR(heard / track, 1.0, 0.2) << heard << " against " << track;
  // The same threshold in the track's own units: the output carries it at 16 bits and the volume.
  constexpr double threshold = 200;
  expectHeardWhole(sounding(got, threshold), sounding(want, threshold / (32767.5 * volume)), 22050);
}

}  // namespace
