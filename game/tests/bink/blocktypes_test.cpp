/*
 * Encodes small videos block by block, decodes them through the normal frame call and compares the
 * resulting pixels with values worked out independently in the test. Most tests first decode a raw
 * gradient picture, so that a second picture's predicted blocks have known, position-dependent
 * sources. The second picture then changes a few blocks and skips the rest, which also shows that
 * a block has used exactly its own values, since later blocks would otherwise come out wrong. The
 * remaining tests cover errors, scaled blocks at the plane's edges, and prediction with no earlier
 * picture.
 */
#include <gtest/gtest.h>

#include <functional>

#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>

#include "bink/tables.h"

using namespace BinkKit;
using Bink::Video;

namespace {

// The first picture every test predicts from: a gradient no two neighbouring pixels share.
uint8_t base(int x, int y) {
  // The sum wraps at 256: base(31, 31) is 625, stored as 113.
  return uint8_t(x * 7 + y * 13 + 5);
}

// Encodes a whole plane as raw blocks, so the picture does not depend on prediction or on any
// other block type. px is asked in plane coordinates; within a block, pixel i lies at column i % 8
// and row i / 8.
Rows rawRows(const PlaneGeometry& g, const std::function<uint8_t(int, int)>& px) {
  Rows rows(g.bh);
  for (uint32_t by = 0; by < g.bh; ++by)
    for (uint32_t bx = 0; bx < g.bw; ++bx) {
      uint8_t pixels[64];
      for (int i = 0; i < 64; ++i) pixels[i] = px(int(8 * bx) + i % 8, int(8 * by) + i / 8);
      rows[by].push_back(rawBlock(pixels));
    }
  return rows;
}

// Builds one frame from the given luma rows. Both chroma planes are flat, 100 and 200, so a mix-up
// between planes is visible at a single pixel.
FrameLayout frameOf(uint32_t w, uint32_t h, const Rows& y, bool chroma = true) {
  SectionLayout s;
  s.y      = y;
  s.chroma = chroma;
  if (chroma) {
    s.u = uniformRows(chromaGeometry(w, h), fillBlock(100));
    s.v = uniformRows(chromaGeometry(w, h), fillBlock(200));
  }
  FrameLayout f;
  f.video = writeVideoSection(w, h, false, s);
  return f;
}

// A 32x32 video: frame 0 is the gradient, frame 1 holds `block` at block (1, 0) and skips the
// rest, so everything else must still show the gradient.
FileLayout twoFrames(const BlockCode& block) {
  FileLayout layout;
  layout.width = layout.height = 32;
  const PlaneGeometry g        = lumaGeometry(32, 32);
  layout.frames.push_back(frameOf(32, 32, rawRows(g, base)));
  Rows rows = uniformRows(g, skipBlock());
  // A scaled block covers two columns and two block rows. Its row therefore lists three codes for
  // four columns (1 + 2 + 1), and the row below needs a cover entry at the same column to stay in
  // step.
  if (block.type == Video::SCALED_BLOCK) {
    rows[0] = {skipBlock(), block, skipBlock()};
    rows[1] = {skipBlock(), scaledCover(), skipBlock()};
  } else {
    rows[0][1] = block;
  }
  layout.frames.push_back(frameOf(32, 32, rows));
  return layout;
}

using Expect = std::function<void(uint8_t out[64])>;  // the 8x8 result at block (1, 0)

// The 8x8 source taken from the gradient at plane position (x, y). For the block at (8, 0), a
// displacement of (-3, 2) means position (5, 2).
void predicted(int x, int y, uint8_t out[64]) {
  for (int i = 0; i < 64; ++i) out[i] = base(x + i % 8, y + i / 8);
}

struct BlockCase {
  const char* name;
  BlockCode code;
  Expect expect;
};

std::vector<BlockCase> blockCases() {
  std::vector<BlockCase> cases;
  cases.push_back({"skip", skipBlock(), [](uint8_t o[64]) { predicted(8, 0, o); }});
  cases.push_back({"motion", motionBlock(-3, 2), [](uint8_t o[64]) { predicted(5, 2, o); }});

  // The lengths must add up to 64: 16 + 4 + 16 + 16 + 12. A run marked true repeats one colour,
  // the other lists a colour for each position.
  std::vector<RunLayout> runs = {
      {16, true, {9}}, {4, false, {1, 2, 3, 4}}, {16, true, {30}}, {16, true, {31}}, {12, true, {32}}};
  cases.push_back({"run", runBlock(5, runs), [](uint8_t o[64]) {
                     // Runs follow scan pattern 5 and not pixel order, so the colours are placed
                     // through the same table the decoder uses.
                     const uint8_t* scan = Bink::bink_patterns[5];
                     int i               = 0;
                     for (int k = 0; k < 16; ++k) o[scan[i++]] = 9;
                     for (int k = 1; k <= 4; ++k) o[scan[i++]] = uint8_t(k);
                     for (int k = 0; k < 16; ++k) o[scan[i++]] = 30;
                     for (int k = 0; k < 16; ++k) o[scan[i++]] = 31;
                     for (int k = 0; k < 12; ++k) o[scan[i++]] = 32;
                   }});

  // Static because the lambda below captures nothing and runs after this function has returned. A
  // later call fills in the same values again.
  static int16_t res[64];
  for (int i = 0; i < 64; ++i) res[i] = int16_t(i % 5 == 0 ? -(i % 7) - 1 : (i % 3 ? 0 : i % 11));
  // Forces the sum past a byte: the source pixel there is base(17, 8) = 228, and 228 + 255 = 483
  // is stored as 227. The result wraps and is not held at 255.
  res[63] = 255;
  cases.push_back({"residue", residueBlock(2, 1, res), [](uint8_t o[64]) {
                     predicted(10, 1, o);
                     for (int i = 0; i < 64; ++i) o[i] = uint8_t(o[i] + res[i]);
                   }});

  const int32_t none[64] = {};
  // A DC of 8 p at quantiser 0 comes out as p everywhere.
  cases.push_back({"intra", intraBlock(8 * 77, none, 0), [](uint8_t o[64]) { std::memset(o, 77, 64); }});
  cases.push_back({"fill", fillBlock(42), [](uint8_t o[64]) { std::memset(o, 42, 64); }});
  // The DC of -400 becomes -50 for each pixel, added to the source one pixel to the right: the
  // first pixel is base(9, 0) - 50 = 18.
  cases.push_back({"inter", interBlock(1, -0, -8 * 50, none, 0), [](uint8_t o[64]) {
                     predicted(9, 0, o);
                     for (int i = 0; i < 64; ++i) o[i] = uint8_t(o[i] - 50);
                   }});
  static const uint8_t rows[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x81, 0x00, 0xFF, 0x5A};
  cases.push_back({"pattern", patternBlock(11, 250, rows), [](uint8_t o[64]) {
                     // Bit 0 is the leftmost pixel and a set bit picks the second colour: 0x0F
                     // gives four pixels of 250, then four of 11.
                     for (int i = 0; i < 64; ++i) o[i] = (rows[i / 8] >> (i % 8)) & 1 ? 250 : 11;
                   }});
  static uint8_t raw[64];
  for (int i = 0; i < 64; ++i) raw[i] = uint8_t(255 - 3 * i);
  cases.push_back({"raw", rawBlock(raw), [](uint8_t o[64]) { std::memcpy(o, raw, 64); }});
  return cases;
}

TEST(BinkBlockTypes, EveryTypePlainAndScaledGivesThePixelsOfItsRules) {
  for (bool isScaled : {false, true}) {
    for (const BlockCase& c : blockCases()) {
      // A scaled motion block is a decoding error, which BrokenBlocksAreDecodingErrors checks.
      if (isScaled && c.code.type == Video::MOTION_BLOCK) continue;
      SCOPED_TRACE(std::string(c.name) + (isScaled ? " scaled" : ""));
      OpenVideo v(twoFrames(isScaled ? scaled(c.code) : c.code));
      v.video.nextFrame();
      const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
      uint8_t inner[64];
      c.expect(inner);
      // A scaled skip magnifies the previous picture's block (1, 0).
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          uint8_t want = base(x, y);
          if (!isScaled && x >= 8 && x < 16 && y < 8) want = inner[(y * 8) + x - 8];
          // Each pixel of the 8x8 result fills a 2x2 square: (11, 3) shows inner[1 * 8 + 1]. All
          // pixels outside the 16x16 area must keep the gradient.
          if (isScaled && x >= 8 && x < 24 && y < 16) want = inner[(y / 2) * 8 + (x - 8) / 2];
          ASSERT_EQ(p.at(x, y), want) << "at " << x << ", " << y;
        }
      EXPECT_EQ(v.video.frames[1].plane(1).at(0, 0), 100);
      EXPECT_EQ(v.video.frames[1].plane(2).at(0, 0), 200);
    }
  }
}

TEST(BinkBlockTypes, RunBlocksGiveTheLastPositionOneMoreColourOnlyAfter63) {
  struct Case {
    const char* name;
    std::vector<RunLayout> runs;
    int last;
  };
  // Runs adding up to 63 leave position 63 without a run, and its colour is stored by itself (99).
  // Runs adding up to 64 have no such extra colour, which -1 stands for here.
  const std::vector<Case> cases = {
      {"63 then one more", {{16, true, {1}}, {16, true, {2}}, {16, true, {3}}, {15, true, {4}}}, 99},
      {"32 + 32", {{16, true, {1}}, {16, true, {2}}, {16, true, {3}}, {16, true, {4}}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenVideo v(twoFrames(runBlock(0, c.runs, c.last)));
    v.video.nextFrame();
    const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
    const uint8_t* scan         = Bink::bink_patterns[0];
    for (int i = 0; i < 64; ++i) {
      // Runs of 16 give positions 0..15 the colour 1, 16..31 the colour 2 and so on; just the
      // extra colour breaks this.
      const int want = i == 63 && c.last >= 0 ? c.last : 1 + i / 16;
      EXPECT_EQ(p.at(8 + scan[i] % 8, scan[i] / 8), want) << i;
    }
    // The next block's bits follow directly: the skip after it still shows the gradient.
    EXPECT_EQ(p.at(16, 0), base(16, 0));
  }
}

// Decodes `frame` pictures that must succeed, then expects the next one to fail with exactly this
// message. An exception of another type is not caught here and fails the test.
void expectDecodingError(const FileLayout& layout, int frame, const char* message) {
  OpenVideo v(layout);
  for (int f = 0; f < frame; ++f) v.video.nextFrame();
  try {
    v.video.nextFrame();
    // FAIL returns from the function, so the frame counter is not checked when no error came.
    FAIL() << "no error, expected " << message;
  } catch (const Bink::VideoDecodingException& e) {
    EXPECT_STREQ(e.what(), message);
  }
  // The counter has moved on past the broken frame: failing at frame 1 leaves it at 2.
  EXPECT_EQ(v.video.currentFrame(), size_t(frame + 1));
}

TEST(BinkBlockTypes, BrokenBlocksAreDecodingErrors) {
  BlockCode bad                     = fillBlock(1);
  bad.type                          = 10;
  BlockCode badSub                  = scaled(fillBlock(1));
  badSub.sub                        = 11;
  BlockCode scaledScaled            = scaled(fillBlock(1));
  scaledScaled.sub                  = Video::SCALED_BLOCK;
  // 16 + 16 + 16 + 12 = 60 positions are filled, so a run of 5 would reach 65 of 64.
  const std::vector<RunLayout> over = {
      {16, true, {1}}, {16, true, {2}}, {16, true, {3}}, {12, true, {4}}, {5, true, {5}}};
  struct Case {
    const char* name;
    BlockCode code;
    const char* message;
  } cases[] = {
      {"type above 9", bad, "not implemented block type"},
      {"sub-type above 9", badSub, "not implemented block type"},
      {"scaled motion", scaled(motionBlock(1, 1)), "unsupported type of superblock"},
      {"scaled scaled", scaledScaled, "unsupported type of superblock"},
      {"runs 60 then 5", runBlock(0, over), "Run went out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectDecodingError(twoFrames(c.code), 1, c.message);
  }
}

TEST(BinkBlockTypes, OddRowsSkipScaledTypesTwoColumnsAtATime) {
  // 24 pixels wide: three block columns. The odd row's second cover starts at column 2 and ends
  // the row at column 4, so the next row begins with its own first type.
  FileLayout layout;
  layout.width          = 24;
  layout.height         = 24;
  const PlaneGeometry g = lumaGeometry(24, 24);
  Rows rows(g.bh);
  rows[0] = {scaled(fillBlock(10)), fillBlock(20)};
  rows[1] = {scaledCover(), scaledCover()};
  // The scaled block covers columns 1 and 2 of the last block row; its lower eight lines would
  // fall below the 24-pixel plane and have no place in it.
  rows[2] = {fillBlock(30), scaled(fillBlock(40))};
  layout.frames.push_back(frameOf(24, 24, rows));
  OpenVideo v(layout);
  const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
  EXPECT_EQ(p.at(0, 0), 10);
  EXPECT_EQ(p.at(15, 15), 10);
  EXPECT_EQ(p.at(16, 0), 20);
  EXPECT_EQ(p.at(16, 8), 0);  // covered by nothing: the zero slot stays
  EXPECT_EQ(p.at(0, 16), 30);
  EXPECT_EQ(p.at(8, 16), 40);
  EXPECT_EQ(p.at(23, 23), 40);
}

TEST(BinkBlockTypes, ScaledBlockInTheLastColumnStaysInsideItsRowAndBuffer) {
  // 32 pixels wide: stride 32 and four block columns, so a scaled block at column 3 reaches
  // eight pixels past the stride.
  FileLayout layout;
  layout.width = layout.height = 32;
  const PlaneGeometry g        = lumaGeometry(32, 32);
  Rows rows(g.bh);
  // Even block rows end in a scaled block and odd ones in its cover, so both pairs of rows,
  // including the last one in the buffer, meet the right edge.
  for (uint32_t by = 0; by < g.bh; ++by)
    rows[by] = by % 2
                   ? std::vector<BlockCode>{fillBlock(1), fillBlock(2), fillBlock(3), scaledCover()}
                   : std::vector<BlockCode>{fillBlock(1), fillBlock(2), fillBlock(3), scaled(fillBlock(200))};
  layout.frames.push_back(frameOf(32, 32, rows));
  OpenVideo v(layout);
  const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
  for (int y = 0; y < 32; ++y) {
    // Pixels written past the stride would land at the left edge one line further down and turn
    // these ones into 200.
    EXPECT_EQ(p.at(0, y), 1) << y;
    EXPECT_EQ(p.at(24, y), 200) << y;
    EXPECT_EQ(p.at(31, y), 200) << y;
  }
}

TEST(BinkBlockTypes, DisplacedSourcesAreHeldInsideThePreviousPlane) {
  FileLayout layout;
  layout.width = layout.height = 32;
  const PlaneGeometry g        = lumaGeometry(32, 32);
  layout.frames.push_back(frameOf(32, 32, rawRows(g, base)));
  Rows rows  = uniformRows(g, skipBlock());
  // Each axis is limited by itself to 0..24, the origins at which 8 pixels fit into 32. Thus (0,
  // 0) moved by -15 stays at 0, and 24 + 15 = 39 becomes 24. All three blocks end up copying their
  // own position, so the gradient must be unchanged.
  rows[0][0] = motionBlock(-15, -15);
  rows[3][3] = motionBlock(15, 15);
  rows[0][3] = motionBlock(15, -15);
  layout.frames.push_back(frameOf(32, 32, rows));
  OpenVideo v(layout);
  v.video.nextFrame();
  const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
  for (int i = 0; i < 64; ++i) {
    const int x = i % 8, y = i / 8;
    EXPECT_EQ(p.at(x, y), base(x, y));
    EXPECT_EQ(p.at(24 + x, 24 + y), base(24 + x, 24 + y));
    EXPECT_EQ(p.at(24 + x, y), base(24 + x, y));
  }
}

TEST(BinkBlockTypes, FirstFramePredictionCopiesZeros) {
  FileLayout layout;
  layout.width = layout.height = 16;
  // There is no earlier picture, so skip, motion and scaled skip blocks all have to read zeros as
  // their source.
  Rows rows                    = uniformRows(lumaGeometry(16, 16), skipBlock());
  rows[0]                      = {motionBlock(3, 3), scaled(skipBlock())};
  rows[1]                      = {skipBlock(), scaledCover()};
  layout.frames.push_back(frameOf(16, 16, rows));
  OpenVideo v(layout);
  const Bink::Frame::Plane& p = v.video.nextFrame().plane(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p.at(i % 16, i / 16), 0);
}

}  // namespace
