/*
 * Checks how Texture::load reads a texture file and when it refuses one. ZtexWriter builds the
 * files, including wrong, cut and oversized ones, and fills the levels with a pattern that fill_of
 * can recompute. Refusals are compared by the context text of the ParserError, which
 * context_of_load turns into a string. The size rule for levels is tested on its own, because the
 * expected level contents and the check against the bytes left both depend on it.
 */
#include "texture_support.h"

#include <skarda/texture.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using skarda::ParserError;
using skarda::Read;
using skarda::Texture;
using skarda::TextureFormat;
using skarda_kit::ZtexWriter;

using texture_test::load;

std::string context_of_load(const std::vector<std::byte>& bytes) {
  try {
    load(bytes);
  } catch (const ParserError& e) {
    EXPECT_EQ(e.resource_type, "texture");
    return e.context.value_or("<none>");
  }
  return "<no error>";
}

// Level 0 is the largest here, while Texture::levels() starts with the smallest, so callers must
// convert the index.
std::vector<std::uint8_t> fill_of(std::uint32_t level, std::size_t size) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = ZtexWriter::level_fill(level, i);
  return v;
}

TEST(TextureLoad, WrongSignatureOrVersionIsRefused) {
  struct Case {
    const char* label;
    std::vector<std::byte> bytes;
    const char* context;
  };
  // The empty file shows that too few bytes for a signature are reported as a wrong signature, not
  // as a read error.
  const Case cases[] = {
      {"signature", ZtexWriter(TextureFormat::DXT1, 4, 4).signature("ZTEx").build(), "invalid signature"},
      {"empty file", {}, "invalid signature"},
      {"version 1", ZtexWriter(TextureFormat::DXT1, 4, 4).version(1).build(), "invalid version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(context_of_load(c.bytes), c.context);
  }
}

TEST(TextureLoad, HeaderFieldsAndLevelsSmallestFirst) {
  const auto bytes =
      ZtexWriter(TextureFormat::DXT1, 256, 256, 9).reference_size(128, 64).average_color(0xFF102030).build();
  const Texture tex = load(bytes);
  EXPECT_EQ(tex.format(), TextureFormat::DXT1);
  EXPECT_EQ(tex.width(), 256u);
  EXPECT_EQ(tex.height(), 256u);
  EXPECT_EQ(tex.mipmap_count(), 9u);
  EXPECT_EQ(tex.reference_width(), 128u);
  EXPECT_EQ(tex.reference_height(), 64u);
  EXPECT_EQ(tex.average_color(), 0xFF102030u);

  // 1 x 1, 2 x 2 and 4 x 4 all need one DXT1 block of 8 bytes; from 8 x 8 on, each doubling of the
  // sides multiplies the size by four.
  const std::vector<std::size_t> sizes = {8, 8, 8, 32, 128, 512, 2048, 8192, 32768};
  // Stops the test before the loop could index past a shorter list.
  ASSERT_EQ(tex.levels().size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Element 0 holds level 8 and element 8 holds level 0.
    const auto level = static_cast<std::uint32_t>(8 - i);
    EXPECT_EQ(tex.levels()[i], fill_of(level, sizes[i])) << "level " << level;
  }
}

TEST(TextureLoad, MipmapCountZeroReadsOneLevel) {
  // Only the count in the header is changed to 0; the level itself is still in the file, 4 * 1
  // pixels of 3 bytes.
  const auto bytes  = ZtexWriter(TextureFormat::R8G8B8, 4, 1).header_mipmap_count(0).build();
  const Texture tex = load(bytes);
  EXPECT_EQ(tex.mipmap_count(), 1u);
  ASSERT_EQ(tex.levels().size(), 1u);
  EXPECT_EQ(tex.levels()[0], fill_of(0, 12));
}

TEST(TextureLoad, P8PaletteIsReadBlueGreenRedAlpha) {
  const auto bytes =
      ZtexWriter(TextureFormat::P8, 1, 1).palette_entry(0, 1, 2, 3, 4).palette_entry(255, 9, 8, 7, 6).build();
  const Texture tex = load(bytes);
  // The file bytes 1, 2, 3, 4 are blue, green, red, alpha, and ColorARGB lists them from alpha to
  // blue, hence the reversed numbers.
  EXPECT_EQ(tex.palette()[0], (skarda::ColorARGB{4, 3, 2, 1}));
  EXPECT_EQ(tex.palette()[255], (skarda::ColorARGB{6, 7, 8, 9}));
  EXPECT_EQ(tex.palette()[1], skarda::ColorARGB{});
  EXPECT_EQ(tex.levels(), (std::vector<std::vector<std::uint8_t>>{fill_of(0, 1)}));
}

TEST(TextureLoad, LevelSizeRule) {
  struct Case {
    TextureFormat format;
    std::uint32_t width, height, level;
    std::uint64_t bytes;
  };
  // Makes format values that have no named enumerator; their level size is 0.
  const auto f       = [](std::uint32_t v) { return static_cast<TextureFormat>(v); };
  // Each side is shifted right by the level and raised to at least 1. R5G6B5 at 256 x 8, level 4,
  // gives 16 x 1 pixels of 2 bytes, 32. Block formats divide the sides by 4 with truncation, so
  // DXT1 at 6 x 6 is one block of 8 bytes.
  const Case cases[] = {
      {TextureFormat::DXT1, 256, 256, 0, 32768},
      {TextureFormat::DXT1, 256, 256, 6, 8},  // 4 x 4
      {TextureFormat::DXT1, 256, 256, 8, 8},  // 1 x 1, still one block
      {TextureFormat::DXT1, 6, 6, 0, 8},      // blocks rounded down
      {TextureFormat::DXT5, 64, 32, 0, 2048},
      {TextureFormat::DXT3, 12, 4, 0, 48},
      {TextureFormat::R8G8B8, 4, 1, 0, 12},
      {TextureFormat::P8, 1, 1, 0, 1},
      {TextureFormat::B8G8R8A8, 0, 0, 0, 4},  // a zero side counts as 1
      {TextureFormat::R5G6B5, 256, 8, 4, 32},
      {TextureFormat::A8R8G8B8, 256, 256, 32, 4},  // shifts of 32 and more reach 1
      {TextureFormat::A8R8G8B8, 256, 256, 40, 4},
      {f(15), 64, 64, 0, 0},
      {f(0xFFFFFFFF), 64, 64, 0, 0},
      // 4 * x * y leaves 32 bits, and in 64 bits saturates rather than wrapping.
      {TextureFormat::B8G8R8A8, 65536, 65536, 0, std::uint64_t(1) << 34},
      {TextureFormat::B8G8R8A8, 0xFFFFFFFF, 0xFFFFFFFF, 0, UINT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(std::uint32_t(c.format)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + " level " + std::to_string(c.level));
    // The library and the kit are both held to the fixed number, so a mistake shared by the two
    // cannot pass as agreement.
    EXPECT_EQ(skarda::_ztex_mipmap_size(c.format, c.width, c.height, c.level), c.bytes);
    EXPECT_EQ(skarda_kit::ztex_level_size(std::uint32_t(c.format), c.width, c.height, c.level), c.bytes);
  }
}

TEST(TextureLoad, UnknownFormatLoadsWithEmptyLevels) {
  const Texture tex = load(ZtexWriter(15, 8, 8, 3).build());
  EXPECT_EQ(tex.levels(), (std::vector<std::vector<std::uint8_t>>(3)));
}

TEST(TextureLoad, TruncatedFileLoadsWithZeroFilledLevels) {
  ZtexWriter writer(TextureFormat::R8G8B8A8, 4, 4, 2);
  // Level 1 comes first in the file and stays whole with 2 * 2 * 4 = 16 bytes; of the 64 bytes of
  // level 0 only 10 remain.
  const auto bytes  = writer.truncate(writer.level_offset(0) + 10).build();
  const Texture tex = load(bytes);
  ASSERT_EQ(tex.levels().size(), 2u);
  EXPECT_EQ(tex.levels()[0], fill_of(1, 16));
  auto expected = fill_of(0, 10);
  // The 54 missing bytes are expected as zeros, and the level keeps its full size.
  expected.resize(64, 0);
  EXPECT_EQ(tex.levels()[1], expected);
}

TEST(TextureLoad, LoadAppendsToTheLevelList) {
  const auto bytes = ZtexWriter(TextureFormat::P8, 2, 2).build();
  auto r           = Read::from(bytes.data(), bytes.size());
  Texture tex;
  tex.load(r.get());
  // The first load has moved the reader forward, so it must go back to the signature.
  r->seek(0, skarda::Whence::BEG);
  tex.load(r.get());
  EXPECT_EQ(tex.levels().size(), 2u);
  // The count comes from the latest header, so after a second load it no longer equals the number
  // of stored levels.
  EXPECT_EQ(tex.mipmap_count(), 1u);
}

TEST(TextureLoad, MipmapCountAndDeclaredLevelsAreBounded) {
  struct Case {
    const char* label;
    std::vector<std::byte> bytes;
    const char* context;  // nullptr: loads
  };
  // 4096 x 4096 RGBA needs 64 MiB that the file does not hold.
  ZtexWriter huge(TextureFormat::R8G8B8A8, 4096, 4096);
  huge.no_levels();
  // width * height wraps 32 bits: 2^32 pixels of 4 bytes.
  ZtexWriter wrapping(TextureFormat::B8G8R8A8, 65536, 65536);
  wrapping.no_levels();
  ZtexWriter slack(TextureFormat::R8G8B8A8, 64, 64);  // 16 KiB missing: within the slack
  slack.no_levels();
  ZtexWriter beyond_slack(TextureFormat::R8G8B8A8, 128, 129);  // 64.5 KiB missing
  beyond_slack.no_levels();
  // The count limit is tried on both sides, 32 and 33. Missing bytes are tolerated at 64 * 64 * 4
  // = 16384 and refused at 128 * 129 * 4 = 66048. The wrapping case needs 2^34 bytes, which 32-bit
  // arithmetic would turn into 0 and so let through.
  const Case cases[] = {
      {"33 levels", ZtexWriter(TextureFormat::DXT1, 1, 1, 33).build(), "mipmap count 33 is above 32"},
      {"32 levels", ZtexWriter(TextureFormat::DXT1, 1, 1, 32).build(), nullptr},
      {"header count 2^32-1", ZtexWriter(TextureFormat::DXT1, 1, 1).header_mipmap_count(0xFFFFFFFF).build(),
       "mipmap count 4294967295 is above 32"},
      {"missing 64 MiB", huge.build(), "the levels need 67108864 bytes but only 0 are left"},
      {"wrapping size", wrapping.build(), "the levels need 17179869184 bytes but only 0 are left"},
      {"missing 16 KiB", slack.build(), nullptr},
      {"missing just past the slack", beyond_slack.build(),
       "the levels need 66048 bytes but only 0 are left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(context_of_load(c.bytes), c.context ? c.context : "<no error>");
  }
}

TEST(TextureErrors, MessagesOfTheBuilderErrors) {
  const skarda::InvalidMipmapSize size(2048, 16);
  const skarda::UnsupportedFormatError format("P8");
  // Reading the text through the base class checks what a handler that catches skarda::Error would
  // see.
  const skarda::Error& as_base_size   = size;
  const skarda::Error& as_base_format = format;
  EXPECT_STREQ(as_base_size.what(), "Invalid texture mipmap size. Expected 2048, got 16");
  EXPECT_STREQ(as_base_format.what(), "Format not supported: P8");
}
}  // namespace
