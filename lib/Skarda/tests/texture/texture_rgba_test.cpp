/*
 * Checks the conversion of stored levels to rows of 8-bit red, green, blue and alpha. Most tests
 * place known bytes in a level through ZtexWriter, load the file and compare as_rgba8 with the
 * expected pixels. Others call _ztex_to_rgba directly, to pass sizes that do not match the buffer.
 * Refused formats and short levels raise a ParserError, compared by its context, whereas a level
 * number out of range raises std::out_of_range.
 */
#include "texture_support.h"

#include <skarda/texture.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {
using skarda::ParserError;
using skarda::Read;
using skarda::Texture;
using skarda::TextureFormat;
using skarda_kit::Rgba;
using skarda_kit::ZtexWriter;

// Takes int because std::byte has no implicit conversion from a number; values are expected to lie
// in 0 to 255.
std::vector<std::byte> raw(std::initializer_list<int> values) {
  std::vector<std::byte> v;
  for (int b : values) v.push_back(std::byte(b));
  return v;
}

using texture_test::load;

// Appends red, green, blue, alpha for each pixel, the byte order in which as_rgba8 returns its
// result.
std::vector<std::uint8_t> rgba_of(const std::vector<Rgba>& pixels) {
  std::vector<std::uint8_t> v;
  for (const Rgba& p : pixels) v.insert(v.end(), {p.r, p.g, p.b, p.a});
  return v;
}

std::vector<std::uint8_t> repeat(std::size_t count, Rgba pixel) {
  return rgba_of(std::vector<Rgba>(count, pixel));
}

std::string context_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ParserError& e) {
    EXPECT_EQ(e.resource_type, "texture");
    return e.context.value_or("<none>");
  }
  return "<no error>";
}

TEST(TextureRgba, UncompressedAndPalettedPixels) {
  struct Case {
    const char* label;
    TextureFormat format;
    std::vector<std::byte> stored;  // one 1 x 1 level
    std::vector<std::uint8_t> rgba;
  };
  // The 8-bit formats store their channels in the order of their names, and formats without alpha
  // yield 255. The 16-bit ones are read low byte first: 0x0F, 0xF0 is 0xF00F, with alpha and blue
  // at 15 and 15 * 17 = 255. Full green in R5G6B5 gives 254, not 255, because the scaled value is
  // cut off rather than rounded.
  const Case cases[] = {
      {"B8G8R8A8", TextureFormat::B8G8R8A8, raw({10, 20, 30, 40}), {30, 20, 10, 40}},
      {"R8G8B8A8", TextureFormat::R8G8B8A8, raw({10, 20, 30, 40}), {10, 20, 30, 40}},
      {"A8B8G8R8", TextureFormat::A8B8G8R8, raw({10, 20, 30, 40}), {40, 30, 20, 10}},
      {"A8R8G8B8", TextureFormat::A8R8G8B8, raw({10, 20, 30, 40}), {20, 30, 40, 10}},
      {"B8G8R8", TextureFormat::B8G8R8, raw({10, 20, 30}), {30, 20, 10, 255}},
      {"R8G8B8", TextureFormat::R8G8B8, raw({10, 20, 30}), {10, 20, 30, 255}},
      {"A4R4G4B4 nibbles times 17", TextureFormat::A4R4G4B4, raw({0x0F, 0xF0}), {0, 0, 255, 255}},
      {"A4R4G4B4 each field",
       TextureFormat::A4R4G4B4,
       skarda_kit::u16_pixels({skarda_kit::a4r4g4b4(1, 2, 3, 4)}),
       {34, 51, 68, 17}},
      {"R5G6B5 full", TextureFormat::R5G6B5, raw({0xFF, 0xFF}), {255, 254, 255, 255}},
      {"R5G6B5 zero", TextureFormat::R5G6B5, raw({0x00, 0x00}), {0, 0, 0, 255}},
      // 16 * 8.225806 = 131.6, 32 * 4.047619 = 129.5, 1 * 8.225806: truncated.
      {"R5G6B5 fields",
       TextureFormat::R5G6B5,
       skarda_kit::u16_pixels({skarda_kit::r5g6b5(16, 32, 1)}),
       {131, 129, 8, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Texture tex = load(ZtexWriter(c.format, 1, 1).level(0, c.stored));
    EXPECT_EQ(tex.as_rgba8(0), c.rgba);
  }

  // Index 5 finds the stored bytes 1, 2, 3, 4 as blue, green, red, alpha and gives 3, 2, 1, 4.
  // Index 0 points to an entry that was not set and gives four zeros.
  const Texture p8 =
      load(ZtexWriter(TextureFormat::P8, 2, 1).palette_entry(5, 1, 2, 3, 4).level(0, raw({5, 0})));
  EXPECT_EQ(p8.as_rgba8(0), (std::vector<std::uint8_t>{3, 2, 1, 4, 0, 0, 0, 0}));
}

TEST(TextureRgba, KitPackedPixelsConvertBack) {
  // The alpha values differ between pixels, so a channel taken from the wrong byte shows up.
  const std::vector<Rgba> pixels = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};
  for (auto format :
       {TextureFormat::B8G8R8A8, TextureFormat::R8G8B8A8, TextureFormat::A8B8G8R8, TextureFormat::A8R8G8B8}) {
    SCOPED_TRACE(std::uint32_t(format));
    const Texture tex = load(ZtexWriter(format, 2, 2).level(0, skarda_kit::pack_pixels(format, pixels)));
    EXPECT_EQ(tex.as_rgba8(0), rgba_of(pixels));
  }
}

TEST(TextureRgba, FormatsWithoutConversionAreRefusedWithTheirNumber) {
  struct Case {
    std::uint32_t format;
    const char* context;
  };
  // These formats do load; it is the conversion that refuses them, and the message carries the
  // number of the format.
  const Case cases[] = {
      {7, "cannot convert format to rgba: 7"},
      {11, "cannot convert format to rgba: 11"},
      {13, "cannot convert format to rgba: 13"},
      {15, "cannot convert format to rgba: 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const Texture tex = load(ZtexWriter(c.format, 4, 4));
    EXPECT_EQ(context_of([&] { (void)tex.as_rgba8(0); }), c.context);
  }
  // Sixteen one-byte indices are exactly enough for 4 x 4, so the refusal is about the format and
  // not the size. _ztex_to_rgba receives no palette, while as_rgba8 can use the one in the
  // texture.
  const std::vector<std::uint8_t> index(16);
  EXPECT_EQ(context_of([&] { (void)skarda::_ztex_to_rgba(index, 4, 4, TextureFormat::P8); }),
            "cannot convert format to rgba: 9");
}

TEST(TextureRgba, LevelsAreCountedFromTheLargest) {
  const Texture tex = load(ZtexWriter(TextureFormat::R8G8B8A8, 4, 2, 3));
  // Level 1 is 2 x 1, stored as element 1 of 3; R8G8B8A8 is copied as it lies.
  EXPECT_EQ(tex.as_rgba8(1), tex.levels()[1]);
  EXPECT_EQ(tex.as_rgba8(1).size(), 8u);
  // Level 2 is 1 x 0 by the shift, which has no lower bound: nothing to convert.
  EXPECT_TRUE(tex.as_rgba8(2).empty());
  // With three levels the last valid number is 2. The largest 32-bit value and a texture that has
  // loaded nothing must end in the same exception.
  EXPECT_THROW((void)tex.as_rgba8(3), std::out_of_range);
  EXPECT_THROW((void)tex.as_rgba8(0xFFFFFFFF), std::out_of_range);
  EXPECT_THROW((void)Texture().as_rgba8(0), std::out_of_range);
}

TEST(TextureRgba, HandBuiltDxtBlocksDecodeToTheirColours) {
  // Each field is either 0 or at its maximum, so the decoded channels are exactly 0 or 255.
  const std::uint16_t red = skarda_kit::r5g6b5(31, 0, 0), green = skarda_kit::r5g6b5(0, 63, 0),
                      blue = skarda_kit::r5g6b5(0, 0, 31);
  struct Case {
    const char* label;
    TextureFormat format;
    std::vector<std::byte> block;
    Rgba pixel;
  };
  // The index words select one entry for all 16 pixels: 0x55555555 is 01 in every 2-bit field, and
  // 0x249249249249 is 001 in every 3-bit field. In the DXT3 case each 4-bit alpha of 8 widens to 8
  // * 17 = 0x88.
  const Case cases[] = {
      {"DXT1 colour 0", TextureFormat::DXT1, skarda_kit::dxt1_block(red, 0, 0), {255, 0, 0, 255}},
      {"DXT1 colour 1", TextureFormat::DXT1, skarda_kit::dxt1_block(red, blue, 0x55555555), {0, 0, 255, 255}},
      {"DXT3 explicit alpha",
       TextureFormat::DXT3,
       skarda_kit::dxt3_block(0x8888888888888888ull, green, 0, 0),
       {0, 255, 0, 0x88}},
      {"DXT5 alpha 0",
       TextureFormat::DXT5,
       skarda_kit::dxt5_block(200, 100, 0, blue, 0, 0),
       {0, 0, 255, 200}},
      {"DXT5 alpha 1",
       TextureFormat::DXT5,
       skarda_kit::dxt5_block(200, 100, 0x249249249249ull, blue, 0, 0),
       {0, 0, 255, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Texture tex = load(ZtexWriter(c.format, 4, 4).level(0, c.block));
    EXPECT_EQ(tex.as_rgba8(0), repeat(16, c.pixel));
  }
}

TEST(TextureRgba, CompressedImagesDecodeBlockByBlock) {
  // Four solid quadrants of colours that 5:6:5 holds exactly survive compression unchanged.
  const Rgba quadrant[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  // Each quadrant fills exactly one 4 x 4 block, so no block mixes colours. For x = 5, y = 2 the
  // index is 0 * 2 + 1 = 1, green. Four different colours reveal blocks written to the wrong
  // place.
  std::vector<Rgba> image(8 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image[y * 8 + x] = quadrant[(y / 4) * 2 + x / 4];
  for (auto format : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5}) {
    SCOPED_TRACE(std::uint32_t(format));
    const Texture tex =
        load(ZtexWriter(format, 8, 8).level(0, skarda_kit::compress_dxt(format, 8, 8, image)));
    EXPECT_EQ(tex.as_rgba8(0), rgba_of(image));
  }
}

TEST(TextureRgba, DxtSidesThatAreNotMultiplesOfFourLeaveUncoveredPixelsZero) {
  const Rgba red{255, 0, 0, 255}, none{};
  const auto red_block = skarda_kit::dxt1_block(skarda_kit::r5g6b5(31, 0, 0), 0, 0);
  // 6 x 5 stores one block (sizes rounded down); it covers x < 4 and y < 4.
  const Texture six = load(ZtexWriter(TextureFormat::DXT1, 6, 5).level(0, red_block));
  // Of the 30 pixels only 16 are covered; columns 4 and 5 and the whole of row 4 stay zero, alpha
  // included.
  std::vector<Rgba> expected(6 * 5, none);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) expected[y * 6 + x] = red;
  EXPECT_EQ(six.as_rgba8(0), rgba_of(expected));

  // A 2 x 2 image lies inside its one block, which is clipped.
  const Texture two = load(ZtexWriter(TextureFormat::DXT1, 2, 2).level(0, red_block));
  EXPECT_EQ(two.as_rgba8(0), repeat(4, red));

  // 9 x 4 stores two blocks side by side; column 8 is uncovered.
  const auto blue_block = skarda_kit::dxt1_block(skarda_kit::r5g6b5(0, 0, 31), 0, 0);
  // Blocks follow each other from left to right, so red covers columns 0 to 3 and blue columns 4
  // to 7.
  auto both             = red_block;
  both.insert(both.end(), blue_block.begin(), blue_block.end());
  const Texture nine = load(ZtexWriter(TextureFormat::DXT1, 9, 4).level(0, both));
  const auto rgba    = nine.as_rgba8(0);
  ASSERT_EQ(rgba.size(), 9u * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    // An offset is (row * 9 + column) * 4 + channel. Columns 3 and 4 lie on either side of the
    // block border, and column 8 is tested by its alpha.
    EXPECT_EQ(rgba[(y * 9 + 3) * 4], 255) << y;
    EXPECT_EQ(rgba[(y * 9 + 4) * 4 + 2], 255) << y;
    EXPECT_EQ(rgba[(y * 9 + 8) * 4 + 3], 0) << y;
  }
}

TEST(TextureRgba, LevelsShorterThanTheConversionReadsAreRefused) {
  // A wrapping pixel count (65536 x 65536 = 2^32) over a tiny buffer: in 32 bits the result size
  // would wrap to 0 and the loops write past it.
  const std::vector<std::uint8_t> tiny(16);
  struct Case {
    const char* label;
    TextureFormat format;
    std::uint32_t w, h;
    const char* context;
  };
  // The needed size is calculated in 64 bits: 65536 * 65537 * 2 = 8590065664. The last two cases
  // fail without large numbers: 3 * 2 * 3 = 18 bytes is just over the 16 held, and DXT1 at 8 x 12
  // needs 2 * 3 blocks of 8 bytes.
  const Case cases[] = {
      {"wrapping RGBA", TextureFormat::B8G8R8A8, 65536, 65536,
       "level of 65536 x 65536 in format 0 needs 17179869184 bytes but holds 16"},
      {"wrapping 16 bit", TextureFormat::R5G6B5, 65536, 65537,
       "level of 65536 x 65537 in format 8 needs 8590065664 bytes but holds 16"},
      {"wrapping DXT", TextureFormat::DXT5, 0x80000000, 8,
       "level of 2147483648 x 8 in format 14 needs 17179869184 bytes but holds 16"},
      {"one pixel short", TextureFormat::R8G8B8, 3, 2,
       "level of 3 x 2 in format 5 needs 18 bytes but holds 16"},
      {"two DXT1 blocks", TextureFormat::DXT1, 8, 12,
       "level of 8 x 12 in format 10 needs 48 bytes but holds 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(context_of([&] { (void)skarda::_ztex_to_rgba(tiny, c.w, c.h, c.format); }), c.context);
  }
  // 2 * 2 * 4 is exactly the 16 bytes held, so a buffer that just fits must be accepted.
  EXPECT_EQ(skarda::_ztex_to_rgba(tiny, 2, 2, TextureFormat::B8G8R8A8).size(), 16u);

  // Loading twice appends: level 0 then names the first texture's 4 bytes while the header says
  // 64 x 64. The conversion must not read past them.
  const auto small    = ZtexWriter(TextureFormat::B8G8R8A8, 1, 1).build();
  const auto large    = ZtexWriter(TextureFormat::B8G8R8A8, 64, 64).build();
  const auto small_p8 = ZtexWriter(TextureFormat::P8, 1, 1).build();
  const auto large_p8 = ZtexWriter(TextureFormat::P8, 64, 64).build();
  // P8 is run as well because _ztex_to_rgba refuses that format, so the table above does not cover
  // it.
  for (const auto* pair : {&small, &small_p8}) {
    Texture tex;
    auto first = Read::from(pair->data(), pair->size());
    tex.load(first.get());
    // The address tells which small file is in use, so that both loads have the same format and
    // only the size differs.
    const auto& second_bytes = pair == &small ? large : large_p8;
    auto second              = Read::from(second_bytes.data(), second_bytes.size());
    tex.load(second.get());
    // The header now asks for 64 * 64 pixels, 16384 bytes or 4096 for P8, while element 0 holds 4
    // bytes or 1. The wording of the error is left open; it only has to be a ParserError.
    EXPECT_NE(context_of([&] { (void)tex.as_rgba8(0); }), "<no error>");
  }
}
}  // namespace
