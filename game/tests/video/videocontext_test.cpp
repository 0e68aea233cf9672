#include "videofixture.h"

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/ffmpegrunner.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>
#include <game_kit/bink/samplestreams.h>
#include <vantor_kit/openallibrary.h>

#include <Vantor/graphics/texturecast.h>
#include <Vantor/system/application.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace BinkKit;
using videofixture::readerOf;
using videofixture::VideoTest;
using Context = VideoWidget::Context;

namespace {

std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(VideoInput, ReadsExactlyOrFailsAndKeepsThePosition) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto r                           = readerOf(bytes);
  VideoWidget::Input in(*r);
  uint8_t b[4] = {};
  in.read(b, 3);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(in.position(), 3u);
  in.skip(4);
  EXPECT_EQ(in.position(), 7u);
  in.read(b, 1);
  EXPECT_EQ(b[0], 8);
  in.seek(1);
  EXPECT_EQ(in.position(), 1u);
  in.read(b, 2);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 3);
  // The file ends after 10 bytes: a read that reaches past it fails and does not move on.
  in.seek(8);
  EXPECT_EQ(errorOf([&] { in.read(b, 4); }), "i/o error");
  EXPECT_EQ(in.position(), 8u);
  in.seek(20);
  EXPECT_EQ(errorOf([&] { in.read(b, 1); }), "i/o error");
}

TEST(VideoContextLayout, StagingPartsAreAlignedOneAfterTheOther) {
  struct Case {
    uint64_t align;
    uint32_t h, sy, su, sv;
    uint64_t u, v, total;
    uint32_t chromaRows;
  };
  const Case cases[] = {
      {256, 480, 640, 320, 320, 307200, 384000, 460800, 240},
      // Below 4 the words the program reads still need whole parts.
      {1, 2, 6, 3, 3, 12, 16, 20, 1},
      {16, 16, 16, 16, 16, 256, 384, 512, 8},
      {64, 16, 16, 16, 16, 256, 384, 512, 8},
      {256, 16, 16, 16, 16, 256, 512, 768, 8},
      // An odd height uploads the chroma row the last picture row reads.
      {4, 23, 48, 32, 32, 1104, 1488, 1872, 12},
      {256, 1, 16, 16, 16, 256, 512, 768, 1},
      // Counted in 64 bits, where 32 would wrap.
      {256, 4096, 1u << 20, 1u << 19, 1u << 19, uint64_t(1) << 32, (uint64_t(1) << 32) + (uint64_t(1) << 30),
       (uint64_t(1) << 32) + (uint64_t(1) << 31), 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.align << " " << c.h << " " << c.sy);
    const Context::StagingLayout l = Context::stagingLayout(c.align, c.h, c.sy, c.su, c.sv);
    EXPECT_EQ(l.offsetU, c.u);
    EXPECT_EQ(l.offsetV, c.v);
    EXPECT_EQ(l.total, c.total);
    EXPECT_EQ(l.chromaRows, c.chromaRows);
  }
}

TEST(VideoContextLayout, DueTimeIsTheEndOfTheFrameInMilliseconds) {
  struct Case {
    uint32_t num, den;
    uint64_t frame, due;
  };
  const Case cases[] = {
      {25, 1, 0, 0},
      {25, 1, 1, 40},
      {25, 1, 3, 120},
      {15, 1, 1, 66},
      {30000, 1001, 1, 33},
      {30000, 1001, 3, 100},
      {30000, 1001, 4290, 143143},
      // Past the point where den * 1000 * frame leaves 32 bits.
      {30000, 1001, 4300, 143476},
      {30000, 1001, 100000, 3336666},
      {1, 65535, 100000, uint64_t(65535) * 1000 * 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.num << "/" << c.den << " frame " << c.frame);
    EXPECT_EQ(Context::dueTime(c.num, c.den, c.frame), c.due);
  }
}

TEST(VideoSound, SamplesBecomeTruncatedSixteenBitValues) {
  struct Case {
    float x;
    int16_t pcm;
  };
  const Case cases[] = {
      {1.0f, 32767}, {-1.0f, -32767}, {1.00002f, 32767}, {-1.00005f, -32768}, {0.f, 0},
      {0.5f, 16383}, {-0.5f, -16383}, {0.001f, 32},      {-0.001f, -32},      {0.99998f, 32766},
      {4.f, 32767},  {-4.f, -32768},  {1e-6f, 0},        {-1e-6f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(VideoWidget::Sound::toPcm(c.x), c.pcm);
  }
}

class VideoContext : public VideoTest {};

TEST_F(VideoContext, ConstructionOpensOneStreamPerTrack) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: a video opens no stream for its tracks";
  const uint64_t start = Vantor::Application::tickCount();
  auto c       = context(filledVideo(16, 16, 2, {{44100, 0x2000}, {22050, 0}, {11025, 0x2000 | 0x1000}}));
  auto& tracks = VideoWidgetAccess::tracks(*c);
  ASSERT_EQ(tracks.size(), 3u);
  const uint16_t rates[]    = {44100, 22050, 11025};
  const uint16_t channels[] = {2, 1, 2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tracks[i]->sampleRate, rates[i]);
    EXPECT_EQ(tracks[i]->numChannels, channels[i]);
    EXPECT_FALSE(tracks[i]->snd.isEmpty());
    EXPECT_TRUE(tracks[i]->samples.empty());
  }
  EXPECT_EQ(VideoWidgetAccess::frameTime(*c), start);
  EXPECT_TRUE(c->frameImage().isEmpty());
}

TEST_F(VideoContext, FilesThatAreNoVideoFailInTheConstructor) {
  FileLayout wrongSig      = filledVideo(16, 16, 1);
  wrongSig.signature[3]    = 'b';
  std::vector<uint8_t> cut = writeFile(filledVideo(16, 16, 2));
  cut.resize(20);
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {writeFile(wrongSig), "invalid codec"},
      // No output plays at 0 Hz, and the sound layer's request for such a stream asks for memory
      // without bound.
      {writeFile(filledVideo(16, 16, 1, {{22050, 0}, {0, 0x2000}})), "invalid audio track 1: sample rate 0"},
      {cut, "i/o error"},
      {{}, "i/o error"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(errorOf([&] { Context c(readerOf(row.first)); }), row.second);
  }
  EXPECT_EQ(errorOf([&] { Context c(nullptr); }), "i/o error");
}

TEST_F(VideoContext, AFileShorterThanItsIndexEndsInAnIoError) {
  std::vector<uint8_t> bytes = writeFile(filledVideo(16, 16, 3));
  const uint32_t third       = getU32(bytes, indexOffset(0) + 8) & ~1u;
  bytes.resize(third + 8);
  Context c(readerOf(bytes));
  c.advance(*dev, 0);
  c.advance(*dev, 1);
  EXPECT_EQ(errorOf([&] { c.advance(*dev, 0); }), "i/o error");
}

TEST_F(VideoContext, ProducerTakesWholeBlocksOrPlaysSilence) {
  auto c = context(filledVideo(16, 16, 1, {{22050, 0}}));
  struct Case {
    uint16_t channels;
    std::vector<float> queued;
    size_t frames;
    std::vector<int16_t> out;
    size_t left;
    // The track's last frame is queued.
    bool finished = false;
  };
  const Case cases[] = {
      {1, {1.0f, -1.0f, 1.00002f, -1.00005f, 0.25f}, 4, {32767, -32767, 32767, -32768}, 1},
      {2, {0.5f, -0.5f, 0.f, 1.f}, 2, {16383, -16383, 0, 32767}, 0},
      // 12 queued, 8 stereo frames asked: a silent block and the queue stays.
      {2, std::vector<float>(12, 0.5f), 8, std::vector<int16_t>(16, 0), 12},
      {1, {}, 3, {0, 0, 0}, 0},
      // The end of a track is heard even when shorter than the block, then silence.
      {2, {0.5f, -0.5f, 1.f, -1.f, 0.25f, 0.f}, 4, {16383, -16383, 32767, -32767, 8191, 0, 0, 0}, 0, true},
      {1, {0.5f, 0.25f, -0.25f}, 2, {16383, 8191}, 1, true},
      {1, {}, 2, {0, 0}, 0, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << cs.channels << " channels, " << cs.queued.size() << " queued"
                                      << (cs.finished ? ", finished" : ""));
    VideoWidget::SoundContext sc(*c, 22050, cs.channels);
    sc.samples  = cs.queued;
    sc.finished = cs.finished;
    VideoWidget::Sound s(sc, 22050, cs.channels);
    // What the device's buffer held before: an underrun must not play it again.
    std::vector<int16_t> out(cs.frames * cs.channels, int16_t(0x7777));
    s.renderSound(out.data(), cs.frames);
    EXPECT_EQ(out, cs.out);
    EXPECT_EQ(sc.samples.size(), cs.left);
    // Only samples taken count, never the silence around them.
    const size_t taken = cs.queued.size() - cs.left;
    EXPECT_EQ(sc.processedSamples, taken);
    if (cs.left > 0) {
      EXPECT_EQ(sc.samples.front(), cs.queued[taken]);
    }
    EXPECT_EQ(sc.requestFrames, cs.frames);
    // The block is noted with the track's samples it carries, silence or not.
    ASSERT_EQ(sc.blocks.size(), 1u);
    EXPECT_EQ(sc.blocks[0].samples, taken);
    EXPECT_EQ(sc.handedFrames, cs.frames);
  }
}

TEST_F(VideoContext, OnlyTheTracksSamplesInBlocksPlayedAreHeard) {
  auto c = context(filledVideo(16, 16, 1, {{22050, 0}}));
  struct Case {
    const char* name;
    uint16_t channels;
    // The queue before each request of `request` frames, and where the output is then.
    std::vector<size_t> queued;
    size_t request;
    bool finished;
    uint64_t played, heard;
  };
  const Case cases[] = {
      {"nothing played", 1, {8, 8}, 4, false, 0, 0},
      // Handed is not heard: of two whole blocks, the output has played one and a half.
      {"within the second block", 1, {8, 8}, 4, false, 6, 6},
      {"every block played", 1, {8, 8}, 4, false, 8, 8},
      // An underrun's block carries none of the track, however long it plays.
      {"after an underrun", 1, {2, 8}, 4, false, 6, 2},
      {"an underrun first", 1, {0, 4}, 4, false, 4, 0},
      // A stereo frame is two samples.
      {"stereo", 2, {16, 16}, 4, false, 5, 10},
      // A short last block: its track samples come first, then silence.
      {"into a short end", 1, {6}, 4, true, 3, 3},
      {"past a short end", 1, {6, 2}, 4, true, 8, 6},
      // A position read before the last request was written never counts more than was handed.
      {"past what was handed", 1, {4}, 4, false, 9, 4},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    VideoWidget::SoundContext sc(*c, 22050, cs.channels);
    VideoWidget::Sound s(sc, 22050, cs.channels);
    std::vector<int16_t> out(cs.request * cs.channels);
    for (size_t q : cs.queued) {
      sc.samples.assign(q, 0.25f);
      sc.finished = cs.finished;
      s.renderSound(out.data(), cs.request);
    }
    EXPECT_EQ(sc.heard(cs.played), cs.heard);
    // Asking again, or from the output's own count, changes nothing.
    sc.outputPosition = [&] { return cs.played; };
    EXPECT_EQ(sc.heard(), cs.heard);
  }
}

TEST_F(VideoContext, TheAudioIsDecodedAheadByWhatTheOutputHolds) {
  // The device holds what it was handed and asks for a request more: the lead covers both, twice.
  auto c = context(filledVideo(16, 16, 1, {{22050, 0}}));
  VideoWidget::SoundContext sc(*c, 22050, 2);
  VideoWidget::Sound s(sc, 22050, 2);
  EXPECT_EQ(sc.leadSamples(), 0u) << "the device never asked";
  std::vector<int16_t> out(2 * 512);
  for (int i = 0; i < 3; ++i) s.renderSound(out.data(), 512);
  sc.heard(512);
  EXPECT_EQ(sc.leadSamples(), 2u * (1024 + 512) * 2);
  // What it held at most counts, not what it holds now.
  sc.heard(1536);
  EXPECT_EQ(sc.leadSamples(), 2u * (1024 + 512) * 2);
}

// Every frame with one block of random coefficients per track.
FileLayout withAudio(FileLayout layout);

TEST_F(VideoContext, PacingFollowsTheWallClockAndTheAudioHeard) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: a video opens no stream for its tracks";
  struct Case {
    const char* name;
    std::vector<TrackLayout> tracks;
    uint32_t num, den;
    // Before each frame: milliseconds the wall clock moves, samples of each track heard.
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> steps;
    std::vector<uint32_t> sleeps;
  };
  const Case cases[] = {
      {"no tracks, time stands still", {}, 25, 1, {{0, {}}, {0, {}}, {0, {}}}, {40, 40, 40}},
      {"no tracks, late frames", {}, 25, 1, {{50, {}}, {10, {}}, {100, {}}}, {20}},
      {"no tracks, 29.97 fps", {}, 30000, 1001, {{0, {}}, {0, {}}, {0, {}}}, {33, 33, 34}},
      // The device takes nothing: each frame waits for the whole of its due time again.
      {"stalled audio", {{22050, 0}}, 25, 1, {{0, {0}}, {0, {0}}, {0, {0}}}, {40, 80, 120}},
      {"audio ahead of the wall", {{22050, 0}}, 25, 1, {{30, {882}}}, {10}},
      {"audio behind the wall", {{22050, 0}}, 25, 1, {{500, {441}}}, {20}},
      // 0.1 s of stereo is 8820 samples; the slower track rules.
      {"two tracks", {{44100, 0x2000}, {22050, 0}}, 25, 1, {{1000, {8820, 2205}}}, {}},
      {"two tracks, one behind", {{44100, 0x2000}, {22050, 0}}, 5, 1, {{1000, {8820, 1102}}}, {151}},
      // A track the device has played all of holds nothing back.
      {"a track played out", {{44100, 0x2000}, {22050, 0}}, 5, 1, {{1000, {8820, 1u << 30}}}, {100}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    sleeps.clear();
    auto c = context(withAudio(filledVideo(16, 16, int(cs.steps.size()) + 8, cs.tracks, cs.num, cs.den)));
    VideoWidgetAccess::silence(*c);
    auto& tracks = VideoWidgetAccess::tracks(*c);
    std::vector<uint64_t> heard(tracks.size(), 0);
    for (size_t i = 0; i < tracks.size(); ++i) {
      // One block as long as the track: the output's position picks how much of it was heard.
      auto& sc = *tracks[i];
      std::lock_guard<std::mutex> guard(sc.syncSamples);
      sc.blocks.push_back({0, uint64_t(1) << 40, uint64_t(1) << 40});
      sc.handedFrames   = uint64_t(1) << 40;
      sc.outputPosition = [&heard, i, ch = sc.numChannels] { return heard[i] / ch; };
    }
    for (const auto& row : cs.steps) {
      clock.advance(row.first);
      heard = row.second;
      c->advance(*dev, 0);
      dev->waitIdle();
    }
    EXPECT_EQ(sleeps, cs.sleeps);
  }
}

// One audio block of random coefficients for track t of the layout, as its decoder expects it.
std::vector<uint8_t> audioSection(const FileLayout& layout, size_t t, uint32_t seed) {
  FileLayout bare = layout;
  for (auto& f : bare.frames) f.audio.assign(bare.tracks.size(), {});
  OpenVideo probe(bare);
  const Bink::Video::AudioCtx& a = probe.video.aud[t];
  std::vector<AudioChannel> chans;
  for (uint32_t ch = 0; ch < a.channelsCnt; ++ch)
    chans.push_back(randomAudioChannel(a.frameLen, a.numBands, seed + ch));
  BitWriter block;
  writeAudioBlock(block, a.isDct, chans);
  return writeAudioSection({block});
}

FileLayout withAudio(FileLayout layout) {
  for (size_t f = 0; f < layout.frames.size(); ++f) {
    std::vector<std::vector<uint8_t>> sections;
    for (size_t t = 0; t < layout.tracks.size(); ++t)
      sections.push_back(audioSection(layout, t, uint32_t(10 * f + t)));
    layout.frames[f].audio = sections;
  }
  return layout;
}

TEST_F(VideoContext, AdvanceQueuesEachTracksSamplesInOrder) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: a video opens no stream for its tracks";
  const FileLayout layout = withAudio(filledVideo(16, 16, 3, {{22050, 0}, {44100, 0x2000}}));
  // The decoder's own output, from a second copy of the file.
  const std::vector<uint8_t> bytes = writeFile(layout);
  OpenVideo ref(bytes);
  std::vector<std::vector<float>> want[2];
  for (int f = 0; f < 3; ++f) {
    const Bink::Frame& rf = ref.video.nextFrame();
    for (int t = 0; t < 2; ++t) want[t].push_back(rf.audio(t));
  }

  Context c(readerOf(bytes));
  VideoWidgetAccess::silence(c);
  auto& tracks = VideoWidgetAccess::tracks(c);
  for (int f = 0; f < 3; ++f) {
    c.advance(*dev, uint8_t(f & 1));
    // The frames decoded so far, ahead of the one shown as the audio needs, have their audio queued.
    const size_t decoded = c.video().currentFrame();
    ASSERT_GE(decoded, c.currentFrame());
    EXPECT_EQ(c.currentFrame(), size_t(f + 1));
    for (int t = 0; t < 2; ++t) {
      std::vector<float> queued;
      for (size_t d = 0; d < decoded; ++d) queued.insert(queued.end(), want[t][d].begin(), want[t][d].end());
      ASSERT_FALSE(queued.empty());
      EXPECT_EQ(tracks[t]->samples, queued) << "track " << t << " frame " << f;
      // Only after the last frame may the device take a short block.
      EXPECT_EQ(tracks[t]->finished, decoded == 3) << "track " << t << " frame " << f;
    }
  }
}

TEST_F(VideoContext, DecoderErrorsComeBeforeAnythingOfTheirFrame) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: a video opens no stream for its tracks";
  FileLayout layout      = filledVideo(16, 16, 3, {{22050, 0}});
  layout.frames[1].video = brokenSection(16, 16);
  layout.frames[1].audio = {audioSection(layout, 0, 3)};
  auto c                 = context(layout);
  VideoWidgetAccess::silence(*c);
  c->advance(*dev, 0);
  const std::vector<uint8_t> first = picture(*c);
  sleeps.clear();
  EXPECT_THROW(c->advance(*dev, 1), Bink::VideoDecodingException);
  EXPECT_TRUE(sleeps.empty()) << "no pacing";
  EXPECT_TRUE(VideoWidgetAccess::tracks(*c)[0]->samples.empty()) << "no audio";
  EXPECT_TRUE(VideoWidgetAccess::staging(*c, 1).isEmpty()) << "no conversion";
  EXPECT_EQ(picture(*c), first);
  // The next frame plays.
  c->advance(*dev, 1);
  EXPECT_EQ(c->video().currentFrame(), 3u);
  EXPECT_NE(picture(*c), first);
}

TEST_F(VideoContext, SlotsKeepTheirOwnStaging) {
  auto c = context(filledVideo(64, 48, 4));
  c->advance(*dev, 0);
  EXPECT_FALSE(VideoWidgetAccess::staging(*c, 0).isEmpty());
  EXPECT_TRUE(VideoWidgetAccess::staging(*c, 1).isEmpty());
  c->advance(*dev, 1);
  const auto& s0 = VideoWidgetAccess::staging(*c, 0);
  const auto& s1 = VideoWidgetAccess::staging(*c, 1);
  ASSERT_FALSE(s1.isEmpty());
  const Context::StagingLayout l = Context::stagingLayout(dev->properties().ssbo.offsetAlign, 48, 64, 32, 32);
  EXPECT_EQ(s0.byteSize(), l.total);
  EXPECT_EQ(s1.byteSize(), l.total);
  // The third frame goes back to slot 0 once its fence is signalled.
  c->advance(*dev, 0);
  EXPECT_EQ(c->frameImage().w(), 64);
  EXPECT_EQ(c->frameImage().h(), 48);
  // Slot numbers are the main loop's frame-in-flight slots: anything else takes the low bit.
  c->advance(*dev, 3);
  const std::vector<uint8_t> px = picture(*c);
  ASSERT_EQ(px.size(), 64u * 48u * 4u);
}

struct Rgb {
  int r, g, b;
};

// The colour the conversion must give, in 8 bits, computed in double precision.
Rgb expectedColour(int y, int u, int v) {
  const auto chan = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
  const double yy = 1.164 * (y - 16);
  return {chan(yy + 1.596 * (v - 128)), chan(yy - 0.813 * (v - 128) - 0.391 * (u - 128)),
          chan(yy + 2.018 * (u - 128))};
}

TEST_F(VideoContext, GpuConversionMatchesTheFormulaForEveryPixel) {
  struct Case {
    const char* name;
    uint32_t w, h;
    PlaneBytes bytes;
  };
  const Case cases[] = {
      {"ramps", 64, 32,
       [](int p, uint32_t x, uint32_t y) {
         return uint8_t(p == 0 ? (x * 4 + y) & 255 : p == 1 ? (x * 8) & 255 : (y * 16 + x) & 255);
       }},
      {"extremes", 16, 16,
       [](int p, uint32_t x, uint32_t y) { return uint8_t(((x / 2 + y / 2 + uint32_t(p)) & 1) ? 255 : 0); }},
      {"odd width and height", 37, 23,
       [](int p, uint32_t x, uint32_t y) { return uint8_t((x * 7 + y * 13 + uint32_t(p) * 71) & 255); }},
      {"one pixel", 1, 1,
       [](int p, uint32_t, uint32_t) {
         return uint8_t(p == 0 ? 235 : p == 1 ? 16 : 240);
       }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    FileLayout layout;
    layout.width  = cs.w;
    layout.height = cs.h;
    FrameLayout f;
    f.video = rawPictureSection(cs.w, cs.h, cs.bytes);
    layout.frames.push_back(f);
    auto c = context(layout);
    c->advance(*dev, 0);
    ASSERT_EQ(c->frameImage().w(), int(cs.w));
    ASSERT_EQ(c->frameImage().h(), int(cs.h));
    const std::vector<uint8_t> px = picture(*c);
    ASSERT_EQ(px.size(), size_t(cs.w) * cs.h * 4);
    int bad = 0;
    for (uint32_t y = 0; y < cs.h; ++y)
      for (uint32_t x = 0; x < cs.w; ++x) {
        const Rgb want =
            expectedColour(cs.bytes(0, x, y), cs.bytes(1, x / 2, y / 2), cs.bytes(2, x / 2, y / 2));
        const uint8_t* got = &px[(size_t(y) * cs.w + x) * 4];
        const bool ok      = std::abs(got[0] - want.r) <= 1 && std::abs(got[1] - want.g) <= 1 &&
                        std::abs(got[2] - want.b) <= 1 && got[3] == 255;
        if (!ok && ++bad <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " "
                        << int(got[2]) << " " << int(got[3]) << ", want " << want.r << " " << want.g << " "
                        << want.b << " 255";
      }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace

namespace {

// ffmpeg decodes the same file as a black box; the formula over its planes must give the picture
// the decoder and the GPU conversion produced.
TEST_F(VideoContext, GpuPicturesMatchTheFormulaOverFfmpegsPlanes) {
  if (!FfmpegRunner::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
  struct Case {
    const char* name;
    StreamOptions options;
  };
  const Case cases[] = {
      {"mixed blocks", {64, 48, 3, StreamKind::Mixed, false, false, 21, false}},
      {"odd size with transforms", {33, 17, 3, StreamKind::Mixed, false, false, 22, true, 0}},
  };
  FfmpegRunner ffmpeg;
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // Block placements ffmpeg reads otherwise (see the decoder's own comparison with it).
    c.options.scaledPredicted        = false;
    c.options.scaledAnyColumn        = false;
    const std::vector<uint8_t> bytes = writeFile(sampleStream(c.options));
    const auto ref                   = ffmpeg.decodeVideo(bytes, false);
    ASSERT_TRUE(ref.has_value()) << ffmpeg.lastError();
    const uint32_t w = c.options.width, h = c.options.height;
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t frameBytes = size_t(w) * h + 2 * cw * ch;
    ASSERT_EQ(ref->size(), frameBytes * size_t(c.options.frames));

    Context ctx(readerOf(bytes));
    for (int f = 0; f < c.options.frames; ++f) {
      ctx.advance(*dev, uint8_t(f & 1));
      const std::vector<uint8_t> px = picture(ctx);
      const uint8_t* y              = ref->data() + frameBytes * size_t(f);
      const uint8_t* u              = y + size_t(w) * h;
      const uint8_t* v              = u + cw * ch;
      int bad                       = 0;
      for (uint32_t py = 0; py < h; ++py)
        for (uint32_t pxl = 0; pxl < w; ++pxl) {
          const size_t ci    = size_t(py / 2) * cw + pxl / 2;
          const Rgb want     = expectedColour(y[size_t(py) * w + pxl], u[ci], v[ci]);
          const uint8_t* got = &px[(size_t(py) * w + pxl) * 4];
          if (std::abs(got[0] - want.r) > 1 || std::abs(got[1] - want.g) > 1 || std::abs(got[2] - want.b) > 1)
            ++bad;
        }
      EXPECT_EQ(bad, 0) << "frame " << f;
    }
  }
}

}  // namespace

#include <vantor_kit/fakebackend.h>
#include <vantor_kit/gpufakes.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A backend that writes down every call, keeps the buffers it makes and hands out fences that
// stay pending until the test signals them.
class GatedBackend : public vantor_kit::FakeBackend {
 public:
  PBuffer createBuffer(Device* d, const void* mem, size_t size, Vantor::MemUsage usage,
                       Vantor::BufferHeap flg) override {
    PBuffer b = FakeBackend::createBuffer(d, mem, size, usage, flg);
    buffers.push_back(static_cast<vantor_kit::FakeBuffer*>(b.get()));
    return b;
  }
  std::shared_ptr<Fence> submit(Device* d, CommandBuffer* cmd) override {
    auto f       = std::static_pointer_cast<vantor_kit::FakeFence>(FakeBackend::submit(d, cmd));
    f->signalled = !gated;
    fences.push_back(f);
    return f;
  }
  void openAll() {
    for (auto& f : fences) f->signalled = true;
  }

  bool gated = false;
  std::vector<vantor_kit::FakeBuffer*> buffers;
  std::vector<std::shared_ptr<vantor_kit::FakeFence>> fences;
};

TEST_F(VideoContext, TheRecordedPassCarriesItsMarkerStridesAndPlaneOffsets) {
  GatedBackend api;
  Vantor::Device fake(api);
  const FileLayout layout = filledVideo(40, 24, 1);
  OpenVideo ref(layout);
  const Bink::Frame& f = ref.video.nextFrame();
  auto c               = context(layout);
  api.log.clear();
  c->yuvToRgba(f, fake, 1);
  const Context::StagingLayout l = Context::stagingLayout(
      fake.properties().ssbo.offsetAlign, 24, f.plane(0).stride(), f.plane(1).stride(), f.plane(2).stride());
  const std::vector<std::string> want = {
      "createTexture tex1 40x24 RGBA8 mips=1",
      "createBuffer buf1 size=" + std::to_string(l.total) + " usage=318 heap=1 nodata",
      "createCommandBuffer cmd1",
      "begin",
      "beginRendering 40x24 [tex1 RGBA8 clear/preserve]",
      "marker Bink",
      "setPushData 12",
      "bind 0 buf1+0",
      "bind 1 buf1+" + std::to_string(l.offsetU),
      "bind 2 buf1+" + std::to_string(l.offsetV),
      "setPipeline ?",
      "draw null stride=0 first=0 count=3 inst=0+1",
      "endRendering",
      "end",
      "submit cmd1",
  };
  EXPECT_EQ(api.log.lines, want);
  // The planes lie where the bindings say, each row as the decoder holds it.
  ASSERT_EQ(api.buffers.size(), 1u);
  const std::vector<uint8_t>& staged = api.buffers[0]->bytes;
  for (int p = 0; p < 3; ++p) {
    const Bink::Frame::Plane& pl = f.plane(size_t(p));
    const size_t at              = p == 0 ? 0 : p == 1 ? l.offsetU : l.offsetV;
    const size_t rows            = p == 0 ? 24 : l.chromaRows;
    EXPECT_TRUE(std::equal(pl.data(), pl.data() + rows * pl.stride(), staged.begin() + long(at))) << p;
  }
}

TEST_F(VideoContext, ASlotWaitsForItsLastConversionBeforeItsStagingIsWritten) {
  GatedBackend api;
  Vantor::Device fake(api);
  FileLayout layout = filledVideo(16, 16, 3);
  OpenVideo ref(layout);
  auto c    = context(layout);
  api.gated = true;
  c->yuvToRgba(ref.video.nextFrame(), fake, 0);
  // The other slot has its own buffer and goes on while slot 0's work is pending.
  c->yuvToRgba(ref.video.nextFrame(), fake, 1);
  ASSERT_EQ(api.buffers.size(), 2u);
  vantor_kit::FakeBuffer& slot0 = *api.buffers[0];
  const int written             = slot0.updateCount;
  const Bink::Frame& third      = ref.video.nextFrame();
  std::atomic<bool> done{false};
  std::thread t([&] {
    c->yuvToRgba(third, fake, 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load()) << "slot 0 did not wait for its fence";
  EXPECT_EQ(slot0.updateCount, written) << "slot 0's staging was written while the GPU may read it";
  api.fences[0]->signalled = true;
  t.join();
  EXPECT_EQ(slot0.updateCount, written + 3);
  EXPECT_EQ(slot0.bytes[0], third.plane(0).at(0, 0));
  EXPECT_EQ(api.buffers.size(), 2u) << "the buffer of the same size is kept";
  api.openAll();
  c.reset();
}

}  // namespace
