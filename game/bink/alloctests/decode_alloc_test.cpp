/*
 * Checks that the video decoder stops allocating once its buffers have grown. One function builds
 * a synthetic file of 64 x 48 frames, varying block contents and audio with the frame number, and
 * the test decodes it through OpenVideo. Two frames warm up the decoder before the count is taken,
 * and the other four must leave it unchanged.
 */
#include <gtest/gtest.h>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>

#include "countingnew.h"

using namespace BinkKit;

namespace {

// A stream that uses every block type and an audio track of each codec, so that every decoding
// path runs while the allocations are counted.
FileLayout mixedStream(int frames) {
  FileLayout layout;
  layout.width  = 64;
  layout.height = 48;
  layout.flags  = Bink::Video::BINK_FLAG_ALPHA;
  // Flag 0x2000 means two channels and 0x1000 the DCT codec. Track 0 thus decodes blocks of 1024
  // values and track 1 blocks of 2048 per channel, which the channels written below must match.
  layout.tracks = {{22050, 0}, {44100, 0x3000}};
  for (int f = 0; f < frames; ++f) {
    const PlaneGeometry g = lumaGeometry(layout.width, layout.height);
    Rows y(g.bh);
    int32_t coef[64] = {};
    coef[1] = 5, coef[9] = -3, coef[63] = 2;
    int16_t res[64] = {};
    res[0] = 3, res[10] = -5;
    uint8_t pattern[8] = {0x0F, 0xF0, 0x55, 0xAA, 0, 0xFF, 1, 128};
    uint8_t raw[64];
    for (int i = 0; i < 64; ++i) raw[i] = uint8_t(i * 3 + f);
    for (uint32_t by = 0; by < g.bh; ++by) {
      if (by % 2 == 0) {
        // Six single blocks and a scaled one, two blocks wide and high, fill the 8 columns; the
        // odd row ends in its lower half.
        y[by] = {
            skipBlock(),
            motionBlock(3, -2),
            runBlock(
                2, {{16, true, {9}}, {16, false, std::vector<int>(16, 7)}, {16, true, {1}}, {15, true, {3}}},
                4),
            residueBlock(-1, 1, res),
            intraBlock(100 + f, coef, 3),
            fillBlock(f),
            scaled(interBlock(0, 0, 5, coef, 0))};
      } else {
        y[by] = {patternBlock(1, 2, pattern),
                 rawBlock(raw),
                 interBlock(2, 2, -9, coef, 7),
                 skipBlock(),
                 fillBlock(20),
                 skipBlock(),
                 scaledCover()};
      }
    }
    SectionLayout s;
    s.alpha = uniformRows(g, fillBlock(255));
    s.y     = y;
    s.u     = uniformRows(chromaGeometry(layout.width, layout.height), fillBlock(128 + f));
    s.v     = uniformRows(chromaGeometry(layout.width, layout.height), scaled(fillBlock(f)));
    FrameLayout frame;
    BitWriter a0, a1;
    writeAudioBlock(a0, false, {randomAudioChannel(1024, 23, f)});
    writeAudioBlock(a1, true, {randomAudioChannel(2048, 25, f), randomAudioChannel(2048, 25, f + 100)});
    frame.audio = {writeAudioSection({a0}), writeAudioSection({a1, a1})};
    frame.video = writeVideoSection(layout.width, layout.height, true, s);
    layout.frames.push_back(frame);
  }
  return layout;
}

TEST(BinkDecodeAllocation, FramesAfterTheFirstTwoAllocateNothing) {
  OpenVideo v(mixedStream(6));
  // Frames alternate between two slots, each with its own sample vectors, so both must be filled
  // once before counting.
  v.video.nextFrame();
  v.video.nextFrame();
  const size_t before = allocationCount();
  for (int f = 2; f < 6; ++f) v.video.nextFrame();
  EXPECT_EQ(allocationCount(), before);
  EXPECT_EQ(v.video.currentFrame(), 6u);
}

}  // namespace
