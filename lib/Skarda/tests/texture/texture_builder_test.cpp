#include <skarda/errors.h>
#include <skarda/texture_builder.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
using skarda::ColorARGB;
using skarda::InvalidMipmapSize;
using skarda::Read;
using skarda::Texture;
using skarda::TextureBuilder;
using skarda::TextureFormat;
using skarda::UnsupportedFormatError;
using skarda::Write;
using skarda_kit::Rgba;

std::uint32_t side(std::uint32_t size, std::uint32_t level) {
  return std::max<std::uint32_t>(1, size >> level);
}

// Smooth ramps in every channel with a varying alpha, as textures mostly are; a level is the
// picture at its own size, not a filtered copy of level 0 (the builder does not filter). Sides up
// to 16 pixels.
std::vector<Rgba> picture(std::uint32_t w, std::uint32_t h) {
  std::vector<Rgba> p(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      p[y * w + x] = {std::uint8_t(x * 8), std::uint8_t(200 - y * 8), std::uint8_t(128 + (x + y) * 4),
                      std::uint8_t(255 - x * 2 - y)};
    }
  }
  return p;
}

template <typename T>
std::vector<std::uint8_t> bytes_of(const std::vector<T>& v) {
  std::vector<std::uint8_t> out(v.size() * sizeof(T));
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

std::vector<std::uint8_t> rgba_of(const std::vector<Rgba>& pixels) {
  return bytes_of(pixels);
}

TextureBuilder rgba_chain(std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
  TextureBuilder builder(w, h);
  for (std::uint32_t l = 0; l < levels; ++l)
    builder.add_mipmap(rgba_of(picture(side(w, l), side(h, l))), TextureFormat::R8G8B8A8);
  return builder;
}

Texture save_and_load(const Texture& tex) {
  std::vector<std::byte> file;
  tex.save(Write::to(&file).get());
  auto r = Read::from(file.data(), file.size());
  Texture back;
  back.load(r.get());
  return back;
}

int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int most = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

TEST(TextureBuilder, RefusesLevelsOfTheWrongSizeWithBothCounts) {
  struct Case {
    const char* label;
    TextureFormat format;
    std::uint32_t width, height;
    std::size_t levels_before;  // correct RGBA levels added first
    std::size_t bytes;
    const char* message;
  };
  const Case cases[] = {
      {"one byte short", TextureFormat::R8G8B8A8, 4, 4, 0, 63,
       "Invalid texture mipmap size. Expected 64, got 63"},
      {"level 0 bytes for level 1", TextureFormat::R8G8B8A8, 4, 4, 1, 64,
       "Invalid texture mipmap size. Expected 16, got 64"},
      {"DXT1 blocks rounded up", TextureFormat::DXT1, 6, 6, 0, 32,
       "Invalid texture mipmap size. Expected 8, got 32"},
      {"B8G8R8 as four bytes a pixel", TextureFormat::B8G8R8, 2, 1, 0, 8,
       "Invalid texture mipmap size. Expected 6, got 8"},
      {"P8", TextureFormat::P8, 3, 3, 0, 0, "Invalid texture mipmap size. Expected 9, got 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TextureBuilder builder = rgba_chain(c.width, c.height, std::uint32_t(c.levels_before));
    try {
      builder.add_mipmap(std::vector<std::uint8_t>(c.bytes), c.format);
      ADD_FAILURE() << "no error";
    } catch (const InvalidMipmapSize& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(TextureBuilder, RefusesWhatNoTextureCanHold) {
  EXPECT_THROW(TextureBuilder(0, 4), skarda::Error);
  EXPECT_THROW(TextureBuilder(4, 0), skarda::Error);
  EXPECT_THROW((void)TextureBuilder(4, 4).build(TextureFormat::R8G8B8A8), skarda::Error);
  EXPECT_THROW(TextureBuilder(1, 1).add_mipmap({1, 2, 3, 4}, static_cast<TextureFormat>(15)), skarda::Error);

  TextureBuilder deep(1, 1);
  for (std::uint32_t l = 0; l < Texture::max_mipmap_count; ++l)
    deep.add_mipmap({1, 2, 3, 4}, TextureFormat::R8G8B8A8);
  EXPECT_THROW(deep.add_mipmap({1, 2, 3, 4}, TextureFormat::R8G8B8A8), skarda::Error);
  EXPECT_EQ(deep.build(TextureFormat::B8G8R8).mipmap_count(), Texture::max_mipmap_count);

  try {
    (void)rgba_chain(4, 4, 1).build(TextureFormat::P8);
    ADD_FAILURE() << "P8 built";
  } catch (const UnsupportedFormatError& e) {
    EXPECT_STREQ(e.what(), "Format not supported: P8");
  }
}

// Each target built from the same RGBA chain. The stored bytes must equal what the kit's independent
// packer and compressor make of the same pixels, and the texture must come back through a file and
// `as_rgba8` within the precision of its format. The DXT bound is the measured worst channel error
// on these ramps (14 for DXT1, DXT3 and DXT5, at the 16 x 8 and 8 x 4 levels) with a little room;
// the 16-bit formats lose what their fields cannot hold (measured 15 and 6).
TEST(TextureBuilder, BuildsEveryTargetFromRgbaLikeTheKitAndReadsBack) {
  struct Case {
    TextureFormat format;
    int tolerance;  // worst channel error after as_rgba8; -1: the format has no RGBA conversion
    bool opaque;    // alpha reads back as 255 (DXT1: the picture's alpha stays above its cut-off)
  };
  const Case cases[] = {
      {TextureFormat::B8G8R8A8, 0, false},  {TextureFormat::R8G8B8A8, 0, false},
      {TextureFormat::A8B8G8R8, 0, false},  {TextureFormat::A8R8G8B8, 0, false},
      {TextureFormat::B8G8R8, 0, true},     {TextureFormat::R8G8B8, 0, true},
      {TextureFormat::A4R4G4B4, 15, false}, {TextureFormat::A1R5G5B5, -1, false},
      {TextureFormat::R5G6B5, 8, true},     {TextureFormat::DXT1, 16, true},
      {TextureFormat::DXT2, -1, false},     {TextureFormat::DXT3, 16, false},
      {TextureFormat::DXT4, -1, false},     {TextureFormat::DXT5, 16, false},
  };
  constexpr std::uint32_t w = 16, h = 8, levels = 5;  // 16x8 down to 1x1
  const TextureBuilder builder = rgba_chain(w, h, levels);

  for (const auto& c : cases) {
    SCOPED_TRACE("format " + std::to_string(static_cast<int>(c.format)));
    const Texture tex = builder.build(c.format);
    EXPECT_EQ(tex.format(), c.format);
    EXPECT_EQ(tex.width(), w);
    EXPECT_EQ(tex.height(), h);
    EXPECT_EQ(tex.reference_width(), w);
    EXPECT_EQ(tex.reference_height(), h);
    ASSERT_EQ(tex.mipmap_count(), levels);

    const Texture back = save_and_load(tex);
    EXPECT_EQ(back, tex);
    for (std::uint32_t l = 0; l < levels; ++l) {
      SCOPED_TRACE("level " + std::to_string(l));
      const std::uint32_t lw = side(w, l), lh = side(h, l);
      const std::vector<Rgba> pixels          = picture(lw, lh);
      const std::vector<std::uint8_t>& stored = tex.levels()[levels - 1 - l];
      const bool dxt                          = c.format >= TextureFormat::DXT1;
      const bool premultiplied = c.format == TextureFormat::DXT2 || c.format == TextureFormat::DXT4;
      if (!dxt) {
        EXPECT_EQ(stored, bytes_of(skarda_kit::pack_pixels(c.format, pixels)));
      } else if (!premultiplied) {
        EXPECT_EQ(stored, bytes_of(skarda_kit::compress_dxt(c.format, lw, lh, pixels, true)));
      }
      if (c.tolerance < 0) continue;
      std::vector<Rgba> seen = pixels;
      if (c.opaque)
        for (Rgba& p : seen) p.a = 255;
      EXPECT_LE(largest_difference(back.as_rgba8(l), rgba_of(seen)), c.tolerance);
    }
  }
}

// DXT2 and DXT4 hold colours premultiplied by alpha; no reader of ours converts them, so squish
// decodes them here as the DXT3 and DXT5 blocks they are.
TEST(TextureBuilder, Dxt2AndDxt4StoreColoursPremultipliedByAlpha) {
  struct Case {
    TextureFormat format;
    int squish_flag;
  };
  const Case cases[] = {{TextureFormat::DXT2, squish::kDxt3}, {TextureFormat::DXT4, squish::kDxt5}};
  const std::vector<Rgba> pixels = picture(8, 8);
  for (const auto& c : cases) {
    const Texture tex =
        TextureBuilder(8, 8).add_mipmap(rgba_of(pixels), TextureFormat::R8G8B8A8).build(c.format);
    std::vector<std::uint8_t> decoded(8 * 8 * 4);
    squish::DecompressImage(decoded.data(), 8, 8, tex.levels()[0].data(), c.squish_flag);
    std::vector<Rgba> premultiplied = pixels;
    for (Rgba& p : premultiplied)
      for (std::uint8_t* v : {&p.r, &p.g, &p.b}) *v = std::uint8_t((*v * p.a + 127) / 255);
    // Measured 15 on this picture.
    EXPECT_LE(largest_difference(decoded, rgba_of(premultiplied)), 16) << static_cast<int>(c.format);
  }
}

// Levels may come in any format, each converted through RGBA; a level already in the target format
// is taken over byte for byte, which is also how the formats without an RGBA conversion get through.
TEST(TextureBuilder, ConvertsLevelsFromAnyFormatAndKeepsThoseAlreadyInTheTarget) {
  using F = TextureFormat;
  // Channel values that survive every uncompressed format exactly (multiples of 17, alpha 255).
  std::vector<Rgba> exact(4 * 4);
  for (std::size_t i = 0; i < exact.size(); ++i)
    exact[i] = {std::uint8_t(i * 17), std::uint8_t(255 - i * 17), std::uint8_t((i % 4) * 85), 255};
  std::array<ColorARGB, 256> palette{};
  std::vector<std::uint8_t> indices(exact.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    palette[200 - i] = {exact[i].a, exact[i].r, exact[i].g, exact[i].b};
    indices[i]       = std::uint8_t(200 - i);
  }

  struct Source {
    const char* label;
    F format;
    std::vector<std::uint8_t> bytes;
  };
  const Source sources[] = {
      {"B8G8R8A8", F::B8G8R8A8, bytes_of(skarda_kit::pack_pixels(F::B8G8R8A8, exact))},
      {"A8R8G8B8", F::A8R8G8B8, bytes_of(skarda_kit::pack_pixels(F::A8R8G8B8, exact))},
      {"R8G8B8", F::R8G8B8, bytes_of(skarda_kit::pack_pixels(F::R8G8B8, exact))},
      {"A4R4G4B4", F::A4R4G4B4, bytes_of(skarda_kit::pack_pixels(F::A4R4G4B4, exact))},
      {"P8 through the palette", F::P8, indices},
  };
  for (const auto& s : sources) {
    SCOPED_TRACE(s.label);
    TextureBuilder builder(4, 4);
    builder.palette(palette).add_mipmap(s.bytes, s.format);
    EXPECT_EQ(builder.build(F::R8G8B8A8).levels()[0], rgba_of(exact));
  }

  // Mixed levels into one format.
  const Texture mixed =
      TextureBuilder(4, 2)
          .add_mipmap(bytes_of(skarda_kit::pack_pixels(F::B8G8R8, picture(4, 2))), F::B8G8R8)
          .add_mipmap(rgba_of(picture(2, 1)), F::R8G8B8A8)
          .build(F::A8B8G8R8);
  EXPECT_EQ(mixed.levels()[1], bytes_of(skarda_kit::pack_pixels(F::A8B8G8R8, [] {
              auto p = picture(4, 2);
              for (auto& px : p) px.a = 255;
              return p;
            }())));
  EXPECT_EQ(mixed.levels()[0], bytes_of(skarda_kit::pack_pixels(F::A8B8G8R8, picture(2, 1))));

  // Formats without an RGBA conversion pass only into themselves.
  const std::vector<std::uint8_t> dxt2(16, 0x3C), a1r5g5b5(32, 0x81);
  EXPECT_EQ(TextureBuilder(4, 4).add_mipmap(dxt2, F::DXT2).build(F::DXT2).levels()[0], dxt2);
  EXPECT_EQ(TextureBuilder(4, 4).add_mipmap(a1r5g5b5, F::A1R5G5B5).build(F::A1R5G5B5).levels()[0], a1r5g5b5);
  const TextureBuilder stuck = TextureBuilder(4, 4).add_mipmap(a1r5g5b5, F::A1R5G5B5);
  try {
    (void)stuck.build(F::R8G8B8A8);
    ADD_FAILURE() << "converted A1R5G5B5";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.context.value_or(""), "cannot convert format to rgba: 7");
  }
}

// A side that is not a multiple of 4 stores its blocks rounded down, as the reader expects: the
// built level has the length of the level size rule and reads back through a file.
TEST(TextureBuilder, DxtLevelsFollowTheStoredBlockCount) {
  const Texture tex                    = rgba_chain(6, 10, 3).build(TextureFormat::DXT5);  // 6x10, 3x5, 1x2
  const std::vector<std::size_t> sizes = {16, 16, 32};
  ASSERT_EQ(tex.levels().size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(tex.levels()[i].size(), sizes[i]) << i;
  EXPECT_EQ(save_and_load(tex), tex);
  // The covered 4 x 8 pixels of level 0 decode close to the picture.
  const auto rgba = tex.as_rgba8(0);
  const auto want = picture(6, 10);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 4; ++x)
      EXPECT_NEAR(rgba[(y * 6 + x) * 4], want[y * 6 + x].r, 12) << x << "," << y;
}
}  // namespace
