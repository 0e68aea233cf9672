#include "texture_support.h"

#include <skarda/errors.h>
#include <skarda/texture.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using skarda::Texture;
using skarda::TextureFormat;
using skarda::Write;
using skarda_kit::ZtexWriter;

using texture_test::load;

std::vector<std::byte> save(const Texture& tex) {
  std::vector<std::byte> out;
  tex.save(Write::to(&out).get());
  return out;
}

// Every format (and one value past them, which loads with empty levels) in shapes that matter: one
// level, a full square chain down to 1 x 1, and a chain whose sides are not multiples of 4 and
// reach 1 at different levels. P8 carries a palette with distinct entries, so a palette written in
// the wrong byte order or left out shows.
TEST(TextureSave, WritesTheKitLayoutAndLoadsBackTheSameForEveryFormat) {
  struct Shape {
    const char* label;
    std::uint32_t width, height, levels;
  };
  const Shape shapes[] = {{"one level", 8, 8, 1}, {"full chain", 16, 16, 5}, {"uneven chain", 24, 6, 4}};

  for (std::uint32_t format = 0; format <= 15; ++format) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE("format " + std::to_string(format) + ", " + shape.label);
      ZtexWriter writer(format, shape.width, shape.height, shape.levels);
      writer.reference_size(shape.width * 2, shape.height + 3).average_color(0x80FF4020u + format);
      if (format == 9)
        for (std::size_t i = 0; i < 256; ++i)
          writer.palette_entry(i, std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i),
                               std::uint8_t(i ^ 0x5A));
      const std::vector<std::byte> file = writer.build();

      const Texture first                = load(file);
      const std::vector<std::byte> saved = save(first);
      EXPECT_EQ(saved, file);
      EXPECT_EQ(load(saved), first);
    }
  }
}

TEST(TextureSave, HeaderMipmapCountZeroIsWrittenAsTheOneLevelItMeans) {
  const auto file  = ZtexWriter(TextureFormat::R8G8B8, 4, 1).header_mipmap_count(0).build();
  const auto saved = save(load(file));
  EXPECT_EQ(saved, ZtexWriter(TextureFormat::R8G8B8, 4, 1).build());
}

TEST(TextureSave, ATruncatedFileSavesItsZeroFilledLevelsInFull) {
  ZtexWriter writer(TextureFormat::DXT1, 8, 8, 2);
  const std::size_t cut = writer.level_offset(0) + 5;
  const Texture tex     = load(ZtexWriter(writer).truncate(cut).build());
  const auto saved      = save(tex);
  ASSERT_EQ(saved.size(), writer.build().size());
  EXPECT_EQ(load(saved), tex);
}

TEST(TextureSave, ATextureWithoutLevelsIsRefused) {
  std::vector<std::byte> out;
  EXPECT_THROW(Texture{}.save(Write::to(&out).get()), skarda::Error);
}
}  // namespace
