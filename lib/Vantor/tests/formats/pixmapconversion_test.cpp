/*
 * Pins down how a pixmap is converted to another format by constructing a new one from it. Plain
 * formats are checked one pixel at a time against literal bytes, then over whole images;
 * block-compressed sources are checked by position, by edge cutting and against an independent
 * compressor. The remaining tests cover targets and sources that have no rule, copies to the same
 * format and empty images. Several tests also compare the source bytes before and after, since a
 * conversion must leave its source alone.
 */
#include "imagetesthelpers.h"

#include <Vantor/formats/pixmap.h>
#include <vantor_kit/ddswriter.h>
#include <vantor_kit/dxtblocks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Vantor;
using namespace ImageTest;

namespace {

// Copies the values out in the byte order of the host, so the expected pixels are written as
// numbers and not as bytes. The storage behind an initializer list is contiguous, which the single
// memcpy relies on.
template <class T>
std::vector<uint8_t> raw(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// One pixel before and after a conversion. Both byte vectors must be exactly one pixel long in
// their format, since the source is built as a 1x1 image from in.
struct ChannelCase {
  const char* name;
  TextureFormat from;
  std::vector<uint8_t> in;
  TextureFormat to;
  std::vector<uint8_t> out;
};

// Missing colour channels become 0 and missing alpha becomes the full value of the target. Floats
// are clamped, scaled and truncated: 0.5 * 255 = 127.5 gives 127, and 0.5 * 65535 gives 32767.
// Widening 8 to 16 bits puts the value in the high byte and fills the low byte with its lowest
// bit, so 0x81 gives 0x81FF and 0x80 gives 0x8000. The 32-bit integer formats are not normalised:
// 300 narrowed to 8 bits is 300 - 256 = 44.
TEST(PixmapConversion, ChannelRules) {
  const ChannelCase cases[] = {
      {"RGBA8 to RGB8 drops alpha", TextureFormat::RGBA8, raw<uint8_t>({10, 20, 30, 40}), TextureFormat::RGB8,
       raw<uint8_t>({10, 20, 30})},
      {"RG8 to RGBA8 fills blue 0, alpha full", TextureFormat::RG8, raw<uint8_t>({10, 20}),
       TextureFormat::RGBA8, raw<uint8_t>({10, 20, 0, 255})},
      {"R8 to RGBA8 is never grey", TextureFormat::R8, raw<uint8_t>({77}), TextureFormat::RGBA8,
       raw<uint8_t>({77, 0, 0, 255})},
      {"RGB16 to RGBA16", TextureFormat::RGB16, raw<uint16_t>({1, 2, 3}), TextureFormat::RGBA16,
       raw<uint16_t>({1, 2, 3, 65535})},
      {"RGB32F to RGBA32F", TextureFormat::RGB32F, raw<float>({0.5f, 0.25f, 2.0f}), TextureFormat::RGBA32F,
       raw<float>({0.5f, 0.25f, 2.0f, 1.0f})},
      {"RGBA32F to RGBA8 clamps and truncates", TextureFormat::RGBA32F, raw<float>({-0.5f, 0.5f, 1.5f, 1.0f}),
       TextureFormat::RGBA8, raw<uint8_t>({0, 127, 255, 255})},
      {"NaN reads as 0", TextureFormat::R32F, raw<float>({NAN}), TextureFormat::R16, raw<uint16_t>({0})},
      {"R16 to R8 keeps the high byte", TextureFormat::R16, raw<uint16_t>({0x1234}), TextureFormat::R8,
       raw<uint8_t>({0x12})},
      {"odd R8 to R16 fills the low byte", TextureFormat::R8, raw<uint8_t>({0x81}), TextureFormat::R16,
       raw<uint16_t>({0x81FF})},
      {"even R8 to R16", TextureFormat::R8, raw<uint8_t>({0x80}), TextureFormat::R16,
       raw<uint16_t>({0x8000})},
      {"255 to R16", TextureFormat::R8, raw<uint8_t>({255}), TextureFormat::R16, raw<uint16_t>({65535})},
      {"R32U to R8 keeps the low bits", TextureFormat::R32U, raw<uint32_t>({300}), TextureFormat::R8,
       raw<uint8_t>({44})},
      {"R32U to R16 keeps the low bits", TextureFormat::R32U, raw<uint32_t>({0x12345}), TextureFormat::R16,
       raw<uint16_t>({0x2345})},
      {"R32U to R32F is not normalised", TextureFormat::R32U, raw<uint32_t>({300}), TextureFormat::R32F,
       raw<float>({300.0f})},
      {"R8 to R32F", TextureFormat::R8, raw<uint8_t>({51}), TextureFormat::R32F,
       raw<float>({float(51 / 255.0)})},
      {"R16 to R32F", TextureFormat::R16, raw<uint16_t>({65535}), TextureFormat::R32F, raw<float>({1.0f})},
      {"R32F to R32U", TextureFormat::RG32F, raw<float>({-3.0f, 7.9f}), TextureFormat::RG32U,
       raw<uint32_t>({0, 7})},
      {"float beyond 32 bits saturates", TextureFormat::R32F, raw<float>({1e20f}), TextureFormat::R32U,
       raw<uint32_t>({0xFFFFFFFFu})},
      {"R8 to R32U zero-extends", TextureFormat::RGB8, raw<uint8_t>({200, 1, 0}), TextureFormat::RGBA32U,
       raw<uint32_t>({200, 1, 0, 0xFFFFFFFFu})},
      {"R16 to Depth24x8 zero-extends", TextureFormat::R16, raw<uint16_t>({0xBEEF}), TextureFormat::Depth24x8,
       raw<uint32_t>({0xBEEF})},
      {"Depth16 to R8", TextureFormat::Depth16, raw<uint16_t>({0xAB00}), TextureFormat::R8,
       raw<uint8_t>({0xAB})},
      {"Depth32F to RGBA16", TextureFormat::Depth32F, raw<float>({0.5f}), TextureFormat::RGBA16,
       raw<uint16_t>({32767, 0, 0, 65535})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixmap src = pixmapOf(1, 1, c.from, c.in.data());
    const Pixmap out(src, c.to);
    EXPECT_EQ(out.format(), c.to);
    EXPECT_EQ(out.mipCount(), 1u);
    EXPECT_EQ(bytesOf(out), c.out);
    EXPECT_EQ(bytesOf(src), c.in);
  }
}

TEST(PixmapConversion, NarrowIntegersRoundTripThroughThirtyTwoBits) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  const Pixmap src = pixmapOf(16, 16, TextureFormat::R8, all.data());
  // Widening zero-extends and narrowing keeps the low bits, so the two cancel out. A normalised
  // scale in just one direction would break this for most of the 256 values.
  const Pixmap back(Pixmap(src, TextureFormat::R32U), TextureFormat::R8);
  EXPECT_EQ(bytesOf(back), all);
}

TEST(PixmapConversion, RgbToRgbaTakesEveryPixel) {
  // The 18 bytes are all different, so a skipped, repeated or shifted pixel shows up in the
  // comparison.
  const uint8_t px[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const Pixmap out(pixmapOf(3, 2, TextureFormat::RGB8, px), TextureFormat::RGBA8);
  const std::vector<uint8_t> expected = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                         10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
  EXPECT_EQ(bytesOf(out), expected);
}

TEST(PixmapConversion, ToTheOwnFormatKeepsEveryLevel) {
  Kit::DdsFile dds;
  dds.width = dds.height = 32;
  dds.mipCount           = 6;
  // A DXT1 chain from 32x32: 8x8, 4x4 and 2x2 blocks, then one block each for the 4x4, 2x2 and 1x1
  // levels, because a level never takes less than a block. That is 87 blocks of 8 bytes, or 696.
  dds.levels.assign(64 * 8 + 16 * 8 + 4 * 8 + 3 * 8, 0x5A);
  const Pixmap src = loadBytes(dds.bytes());
  const Pixmap same(src, TextureFormat::DXT1);
  EXPECT_EQ(same.mipCount(), 6u);
  EXPECT_EQ(bytesOf(same), bytesOf(src));

  // A real conversion keeps the top level alone, so a caller that needs mips has to build them
  // again.
  const Pixmap rgba(src, TextureFormat::RGBA8);
  EXPECT_EQ(rgba.mipCount(), 1u);
  EXPECT_EQ(rgba.dataSize(), 32u * 32u * 4u);
}

// A DXT image of 2 x 2 blocks with a different solid colour in each, so misplaced blocks show.
// The colours are exact in 5:6:5.
Pixmap fourColourDxt(TextureFormat frm, uint32_t w, uint32_t h) {
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // The size must be 5 to 8 pixels each way. That rounds up to 2x2 blocks, and the loop below
  // writes four blocks whatever the size is.
  Pixmap p(w, h, frm);
  auto* out = static_cast<uint8_t*>(p.data());
  for (int b = 0; b < 4; ++b) {
    const auto color = Kit::dxtSolidColor(colours[b][0], colours[b][1], colours[b][2]);
    // A DXT1 block is just the 8 colour bytes. The other two formats put 8 bytes of alpha in
    // front, which doubles the stride to 16.
    if (frm == TextureFormat::DXT1) {
      std::memcpy(out + b * 8, color.data(), 8);
      continue;
    }
    std::array<uint8_t, 16> block;
    if (frm == TextureFormat::DXT3) {
      std::array<uint8_t, 16> alpha;
      alpha.fill(uint8_t(b * 4 + 3));  // 4-bit alpha: 3, 7, 11, 15
      block = Kit::dxt3Block(alpha, color);
    } else {
      block = Kit::dxt5Block(uint8_t(60 * b + 10), 0, 0, color);  // index 0: alpha a0
    }
    std::memcpy(out + b * 16, block.data(), 16);
  }
  return p;
}

TEST(PixmapConversion, DxtBlocksLandInPlaceAndEdgeBlocksAreCut) {
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // The alpha expected for each block, in the order in which fourColourDxt writes them. DXT3
  // repeats its 4 bits, so 3 becomes 0x33 and 11 becomes 0xBB; the DXT5 values are 60 * b + 10.
  const struct {
    TextureFormat frm;
    uint8_t alpha[4];
  } kinds[] = {
      {TextureFormat::DXT1, {255, 255, 255, 255}},
      {TextureFormat::DXT3, {0x33, 0x77, 0xBB, 0xFF}},
      {TextureFormat::DXT5, {10, 70, 130, 190}},
  };
  // 8x8 fills its blocks. 5x7 leaves one column and three rows of the outer blocks, and 6x5 leaves
  // two columns and one row, so the decoder must drop the texels outside the image.
  const uint32_t sizes[][2] = {{8, 8}, {5, 7}, {6, 5}};
  for (const auto& k : kinds)
    for (const auto& s : sizes)
      for (TextureFormat to : {TextureFormat::RGBA8, TextureFormat::RGB8}) {
        SCOPED_TRACE(testing::Message() << int(k.frm) << " " << s[0] << "x" << s[1] << " to " << int(to));
        const Pixmap src                  = fourColourDxt(k.frm, s[0], s[1]);
        const std::vector<uint8_t> before = bytesOf(src);
        const Pixmap out(src, to);
        const size_t bpp = to == TextureFormat::RGBA8 ? 4 : 3;
        // This has to stop the test when the size is wrong, because the loops below read that many
        // bytes through a raw pointer.
        ASSERT_EQ(out.dataSize(), s[0] * s[1] * bpp);
        const auto* px = static_cast<const uint8_t*>(out.data());
        for (uint32_t y = 0; y < s[1]; ++y)
          for (uint32_t x = 0; x < s[0]; ++x) {
            // Blocks run row by row, two per row: pixel 5,4 lies in block 1 + 1 * 2 = 3, the white
            // one.
            const int b      = int(x / 4 + (y / 4) * 2);
            const uint8_t* p = px + (y * s[0] + x) * bpp;
            ASSERT_EQ(p[0], colours[b][0]) << x << "," << y;
            ASSERT_EQ(p[1], colours[b][1]) << x << "," << y;
            ASSERT_EQ(p[2], colours[b][2]) << x << "," << y;
            if (bpp == 4) {
              ASSERT_EQ(p[3], k.alpha[b]) << x << "," << y;
            }
          }
        EXPECT_EQ(bytesOf(src), before);
      }
}

TEST(PixmapConversion, DxtMatchesSquishCompressedImage) {
  // A smooth image survives compression closely; a wrong block order would not.
  std::vector<uint8_t> rgba(16 * 8 * 4);
  // Inside a block red rises by 8 and green by 4 per column, so its colours lie on one line, which
  // is what a DXT1 block can interpolate. Neighbouring blocks differ by 32 in red or 96 in green,
  // well above the tolerance of 8 used at the end.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      p[0]       = uint8_t(x * 8);
      p[1]       = uint8_t(x * 4 + (y / 4) * 96);  // colinear inside each block
      p[2]       = 128;
      p[3]       = 255;
    }
  const auto blocks = Kit::squishCompress(rgba, 16, 8, 1);
  const Pixmap out(pixmapOf(16, 8, TextureFormat::DXT1, blocks.data()), TextureFormat::RGBA8);
  const auto* px = static_cast<const uint8_t*>(out.data());
  for (size_t i = 0; i < rgba.size(); ++i) ASSERT_NEAR(px[i], rgba[i], 8) << i;
}

TEST(PixmapConversion, DxtToOtherTargetsGoesThroughRgba8) {
  const Pixmap src = fourColourDxt(TextureFormat::DXT5, 8, 8);
  const Pixmap red(src, TextureFormat::R8);
  ASSERT_EQ(red.dataSize(), 64u);
  const auto* px = static_cast<const uint8_t*>(red.data());
  // Pixel 0 is in the red block and pixel 4 is the first one of the green block beside it, so the
  // single channel kept is 255 and then 0.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[4], 0);

  const Pixmap wide(src, TextureFormat::RGBA16);
  uint16_t first[4];
  std::memcpy(first, wide.data(), 8);
  EXPECT_EQ(first[0], 0xFFFF);
  // The first block has alpha 10, an even value, so widening leaves the low byte at 0: 10 * 256.
  EXPECT_EQ(first[3], 10 * 256);
}

TEST(PixmapConversion, RefusedConversionsThrowUnimplemented) {
  // Formats without a conversion rule, including the end marker and a value beyond the
  // enumeration. Each is tried below both as target and as source.
  const TextureFormat noRule[]   = {TextureFormat::Undefined, TextureFormat::R11G11B10UF,
                                    TextureFormat::RGBA16F,   TextureFormat::Depth24S8,
                                    TextureFormat::Last,      TextureFormat(200)};
  const TextureFormat ordinary[] = {TextureFormat::RGBA8, TextureFormat::DXT1, TextureFormat::R32F};
  auto expectUnimplemented       = [](const Pixmap& src, TextureFormat to) {
    const std::vector<uint8_t> before = bytesOf(src);
    try {
      Pixmap out(src, to);
      ADD_FAILURE() << int(src.format()) << " -> " << int(to) << " converted";
    } catch (const std::runtime_error& e) {
      // The text is compared because other errors, std::system_error among them, also derive from
      // std::runtime_error and would be caught here.
      EXPECT_STREQ(e.what(), "unimplemented");
    }
    EXPECT_EQ(bytesOf(src), before);
  };
  for (TextureFormat bad : noRule)
    for (TextureFormat good : ordinary) {
      expectUnimplemented(Pixmap(4, 4, good), bad);
      // A pixmap in a format without a rule (sized by hand) cannot be a source either.
      expectUnimplemented(Pixmap(4, 4, bad), good);
    }
  // Nothing is compressed into DXT, whether from plain pixels or from another DXT kind. The
  // conditional picks a source that differs from the target, since equal formats would be a plain
  // copy and succeed.
  for (TextureFormat dxt : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5}) {
    expectUnimplemented(Pixmap(4, 4, TextureFormat::RGBA8), dxt);
    expectUnimplemented(Pixmap(4, 4, TextureFormat::DXT1 == dxt ? TextureFormat::DXT5 : TextureFormat::DXT1),
                        dxt);
  }
}

TEST(PixmapConversion, RefusedFormatsStillCopyToThemselves) {
  const Pixmap src(3, 2, TextureFormat::R11G11B10UF);
  const Pixmap copy(src, TextureFormat::R11G11B10UF);
  // Equal formats need no conversion rule, so the copy works: 3 * 2 pixels of 4 bytes each.
  EXPECT_EQ(copy.dataSize(), 24u);
}

// An empty source is no error, and the result still takes on the requested format although it
// holds no bytes.
TEST(PixmapConversion, EmptySourceGivesAnEmptyImageOfTheTarget) {
  const Pixmap out(Pixmap(), TextureFormat::RGBA8);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(out.format(), TextureFormat::RGBA8);
  EXPECT_EQ(out.dataSize(), 0u);
}

}  // namespace
