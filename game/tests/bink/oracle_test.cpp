/*
 * Compares this decoder with the ffmpeg program on streams made by the writer, pixel by pixel and
 * sample by sample. Each test writes its file, lets FfmpegRunner decode it to a flat buffer,
 * decodes the same bytes through nextFrame and measures the largest difference. The buffers are
 * matched by offset alone, so their sizes are checked before an element is read.
 */
#include <gtest/gtest.h>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/ffmpegrunner.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>
#include <game_kit/bink/samplestreams.h>

using namespace BinkKit;

namespace {

// The ffmpeg program decodes the writer's streams as a black box; its pictures and samples
// must match the decoder's.
class BinkOracle : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a machine without ffmpeg reports
  // failures, not skipped tests.
  void SetUp() override { ASSERT_TRUE(FfmpegRunner::available()) << "the ffmpeg program is needed"; }
  FfmpegRunner ffmpeg;
};

struct VideoCase {
  const char* name;
  StreamOptions options;
  int tolerance;  // per pixel
};

TEST_F(BinkOracle, PicturesMatch) {
  // The options are filled by position, so a field inserted into StreamOptions would shift the
  // values. Exact equality is asked of all cases but the last, where transforms at quantisers up
  // to 15 may differ by 2.
  const VideoCase cases[] = {
      {"every block type without transforms", {64, 48, 5, StreamKind::Mixed, false, false, 11, false}, 0},
      {"transforms at quantiser 0", {64, 48, 4, StreamKind::Mixed, false, false, 12, true, 0}, 0},
      {"alpha", {48, 32, 3, StreamKind::Mixed, true, false, 13, false}, 0},
      {"odd size", {33, 17, 4, StreamKind::Mixed, false, false, 14, false}, 0},
      {"odd size with transforms at quantiser 0",
       {23, 9, 3, StreamKind::Mixed, false, false, 15, true, 0},
       0},
      {"copies and motion", {80, 64, 5, StreamKind::SkipMotion, false, false, 16, true, 0}, 0},
      {"luma-only frames", {40, 40, 3, StreamKind::Mixed, false, false, 17, false, 15, true}, 0},
      {"intra blocks at every quantiser", {64, 64, 1, StreamKind::IntraHeavy, false, false, 18, true, 15}, 2},
  };
  for (VideoCase c : cases) {
    SCOPED_TRACE(c.name);
    // ffmpeg refuses scaled blocks of the skip, residue and inter sub-types, which this decoder
    // reads as the format defines them, and it places scaled blocks that start in an odd column
    // elsewhere. The block type tests cover both.
    c.options.scaledPredicted = false;
    c.options.scaledAnyColumn = false;
    const auto bytes          = writeFile(sampleStream(c.options));
    const auto ref            = ffmpeg.decodeVideo(bytes, c.options.alpha);
    ASSERT_TRUE(ref.has_value()) << ffmpeg.lastError();
    const uint32_t w = c.options.width, h = c.options.height;
    // ffmpeg rounds chroma up while this decoder's visible size rounds down: 33 x 17 gives 17 x 9
    // against 16 x 8. The rounded-up size serves for offsets and strides, and only the common
    // pixels are compared. A frame of that size takes 561 + 2 * 153 = 867 bytes.
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t frameBytes = size_t(w) * h * (c.options.alpha ? 2 : 1) + 2 * cw * ch;
    ASSERT_EQ(ref->size(), frameBytes * size_t(c.options.frames));
    OpenVideo v(bytes);
    for (int f = 0; f < c.options.frames; ++f) {
      const Bink::Frame& fr = v.video.nextFrame();
      const uint8_t* p      = ref->data() + frameBytes * size_t(f);
      struct Plane {
        int index;
        size_t offset, stride, width, height;
      } planes[] = {{0, 0, w, w, h},
                    {1, size_t(w) * h, cw, w >> 1, h >> 1},
                    {2, size_t(w) * h + cw * ch, cw, w >> 1, h >> 1},
                    {3, size_t(w) * h + 2 * cw * ch, w, w, h}};
      for (const Plane& pl : planes) {
        if (pl.index == 3 && !c.options.alpha) continue;
        // What ffmpeg shows as chroma of a luma-only frame varies from run to run; this decoder
        // keeps what the slot held, which the container tests check.
        if (pl.index != 0 && c.options.lumaOnly && f > 0) continue;
        int worst = 0;
        for (size_t y = 0; y < pl.height; ++y)
          for (size_t x = 0; x < pl.width; ++x) {
            const int d = std::abs(int(fr.plane(pl.index).at(uint32_t(x), uint32_t(y))) -
                                   int(p[pl.offset + y * pl.stride + x]));
            // The distance is taken around the byte range, so 255 against 0 counts as 1, not 255.
            worst       = std::max(worst, std::min(d, 256 - d));
          }
        EXPECT_LE(worst, c.tolerance) << "frame " << f << " plane " << pl.index << "\n" << ffmpeg.lastError();
      }
    }
  }
}

TEST_F(BinkOracle, SamplesMatch) {
  const TrackLayout tracks[] = {{22050, 0},      {44100, 0},      {22050, 0x2000},
                                {44100, 0x2000}, {22050, 0x1000}, {44100, 0x3000}};
  FileLayout layout;
  layout.width = layout.height = 16;
  layout.tracks.assign(std::begin(tracks), std::end(tracks));
  // The writer needs the frame length, band count and channel count that the decoder works out for
  // each track, so a file without frames is opened first to read them.
  OpenVideo probe(layout);
  for (int f = 0; f < 3; ++f) {
    FrameLayout frame;
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
      const Bink::Video::AudioCtx& ctx = probe.video.aud[t];
      // Frames carry 1, 2 and 3 blocks, so overlaps fall both inside a packet and between packets.
      std::vector<BitWriter> blocks(f + 1);
      for (auto& b : blocks) {
        std::vector<AudioChannel> chans;
        for (int c = 0; c < ctx.channelsCnt; ++c)
          chans.push_back(randomAudioChannel(ctx.frameLen, ctx.numBands, uint32_t(100 * f + 10 * t + c), 3));
        writeAudioBlock(b, ctx.isDct, chans);
      }
      // A block gives only frameLen - overlapLen new samples per channel, and the section's size
      // is counted at two bytes each: three blocks of 960 samples make 5760.
      const uint32_t perBlock = (ctx.frameLen - ctx.overlapLen) * ctx.channelsCnt;
      frame.audio.push_back(writeAudioSection(blocks, perBlock * uint32_t(blocks.size()) * 2));
    }
    // A frame needs a video section even when only its sound matters, since an empty one ends in
    // an error.
    SectionLayout s;
    s.y = uniformRows(lumaGeometry(16, 16), skipBlock());
    s.u = s.v   = uniformRows(chromaGeometry(16, 16), skipBlock());
    frame.video = writeVideoSection(16, 16, false, s);
    layout.frames.push_back(frame);
  }
  const auto bytes = writeFile(layout);
  OpenVideo v(bytes);
  std::vector<std::vector<float>> ours(layout.tracks.size());
  for (int f = 0; f < 3; ++f) {
    const Bink::Frame& fr = v.video.nextFrame();
    for (size_t t = 0; t < ours.size(); ++t)
      ours[t].insert(ours[t].end(), fr.audio(t).begin(), fr.audio(t).end());
  }
  for (size_t t = 0; t < ours.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    const auto ref = ffmpeg.decodeAudio(bytes, int(t));
    ASSERT_TRUE(ref.has_value()) << ffmpeg.lastError();
    ASSERT_EQ(ref->size(), ours[t].size());
    double worst = 0;
    for (size_t i = 0; i < ours[t].size(); ++i)
      worst = std::max(worst, double(std::abs(ours[t][i] - (*ref)[i])));
    EXPECT_LE(worst, 1e-4);
  }
}

}  // namespace
