/*
 * Checks the bytes that skarda::to_dds makes from a texture. ZtexWriter builds a texture file in
 * memory, load parses it, and the tests read the converted result at fixed offsets. The layout
 * they pin is 128 bytes of header including the "DDS " mark, then 1024 bytes of palette for P8,
 * then the levels from the largest down. Texture holds its levels smallest first, so the
 * conversion has to reverse them.
 */
#include "texture_support.h"

#include <skarda/texture.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
using skarda::Texture;
using skarda::TextureFormat;
using skarda_kit::ZtexWriter;

using texture_test::load;

/// The u32 at byte `offset` of the file.
std::uint32_t u32_at(const std::vector<std::byte>& dds, std::size_t offset) {
  // The caller must make sure that four bytes exist at offset, since nothing is checked here.
  // Copying avoids an unaligned read and gives the value in the host's byte order.
  std::uint32_t v = 0;
  std::memcpy(&v, dds.data() + offset, 4);
  return v;
}

// Offsets in the file (after "DDS ").
constexpr std::size_t flags_at = 8, height_at = 12, width_at = 16, pitch_at = 20, depth_at = 24, mips_at = 28,
                      pf_size_at = 76, pf_at = 80, caps_at = 108;

// The members stand in file order because pixel_format_in fills them by position; moving one would
// compare the wrong words.
struct PixelFormat {
  std::uint32_t flags, four_cc, bits, red, green, blue, alpha;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// Reads seven words from byte 80; the last starts at 80 + 24 = 104 and ends where caps_at = 108
// begins.
PixelFormat pixel_format_in(const std::vector<std::byte>& dds) {
  return {u32_at(dds, pf_at),      u32_at(dds, pf_at + 4),  u32_at(dds, pf_at + 8), u32_at(dds, pf_at + 12),
          u32_at(dds, pf_at + 16), u32_at(dds, pf_at + 20), u32_at(dds, pf_at + 24)};
}

// Needs at least four readable bytes at code. They are copied as they lie, so the number equals
// what u32_at reads from the same four bytes in the file.
std::uint32_t four_cc(const char* code) {
  std::uint32_t v;
  std::memcpy(&v, code, 4);
  return v;
}

TEST(TextureDds, HeaderFieldsByFormatAndLevelCount) {
  struct Case {
    const char* label;
    ZtexWriter writer;
    std::uint32_t flags, pitch, mipmaps, caps;
    PixelFormat pixel_format;
  };
  // For block formats the pitch is the size of level 0: DXT5 at 64 x 32 has 16 * 8 blocks of 16
  // bytes, 2048. For the other known formats it is one row: R5G6B5 at width 256 gives 256 * 2 =
  // 512. A single level is expected as mipmap count 0; several levels add 0x20000 to the flags and
  // change caps to 0x401008.
  const Case cases[] = {
      {"DXT5 single level",
       ZtexWriter(TextureFormat::DXT5, 64, 32),
       0x81007,
       2048,
       0,
       0x1000,
       {0x4, four_cc("DXT5"), 0, 0, 0, 0, 0}},
      {"DXT1 nine levels",
       ZtexWriter(TextureFormat::DXT1, 256, 256, 9),
       0xA1007,
       32768,
       9,
       0x401008,
       {0x4, four_cc("DXT1"), 0, 0, 0, 0, 0}},
      {"DXT3",
       ZtexWriter(TextureFormat::DXT3, 16, 8),
       0x81007,
       128,
       0,
       0x1000,
       {0x4, four_cc("DXT3"), 0, 0, 0, 0, 0}},
      {"R5G6B5 pitch",
       ZtexWriter(TextureFormat::R5G6B5, 256, 4),
       0x100F,
       512,
       0,
       0x1000,
       {0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0}},
      {"R5G6B5 two levels",
       ZtexWriter(TextureFormat::R5G6B5, 256, 4, 2),
       0x2100F,
       512,
       2,
       0x401008,
       {0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0}},
      {"B8G8R8A8",
       ZtexWriter(TextureFormat::B8G8R8A8, 8, 2),
       0x100F,
       32,
       0,
       0x1000,
       {0x41, 0, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
      {"R8G8B8A8",
       ZtexWriter(TextureFormat::R8G8B8A8, 8, 2),
       0x100F,
       32,
       0,
       0x1000,
       {0x41, 0, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
      {"A8B8G8R8",
       ZtexWriter(TextureFormat::A8B8G8R8, 8, 2),
       0x100F,
       32,
       0,
       0x1000,
       {0x41, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
      {"A8R8G8B8",
       ZtexWriter(TextureFormat::A8R8G8B8, 8, 2),
       0x100F,
       32,
       0,
       0x1000,
       {0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {"B8G8R8",
       ZtexWriter(TextureFormat::B8G8R8, 8, 2),
       0x100F,
       24,
       0,
       0x1000,
       {0x40, 0, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0}},
      {"R8G8B8",
       ZtexWriter(TextureFormat::R8G8B8, 8, 2),
       0x100F,
       24,
       0,
       0x1000,
       {0x40, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0}},
      {"A4R4G4B4",
       ZtexWriter(TextureFormat::A4R4G4B4, 8, 2),
       0x100F,
       16,
       0,
       0x1000,
       {0x41, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"A1R5G5B5",
       ZtexWriter(TextureFormat::A1R5G5B5, 8, 2),
       0x100F,
       16,
       0,
       0x1000,
       {0x41, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"P8", ZtexWriter(TextureFormat::P8, 8, 2), 0x100F, 8, 0, 0x1000, {0x20, 0, 0, 0, 0, 0, 0}},
      {"format 15", ZtexWriter(15, 8, 2), 0x100F, 0, 0, 0x1000, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Texture tex = load(c.writer);
    const auto dds    = skarda::to_dds(tex);
    // Must be an ASSERT: the reads below reach byte 127 and have no bounds check of their own.
    ASSERT_GE(dds.size(), 128u);
    EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
    // The header size does not count the four bytes of the mark: 128 - 4.
    EXPECT_EQ(u32_at(dds, 4), 124u);
    EXPECT_EQ(u32_at(dds, flags_at), c.flags);
    EXPECT_EQ(u32_at(dds, height_at), tex.height());
    EXPECT_EQ(u32_at(dds, width_at), tex.width());
    EXPECT_EQ(u32_at(dds, pitch_at), c.pitch);
    EXPECT_EQ(u32_at(dds, depth_at), 0u);
    EXPECT_EQ(u32_at(dds, mips_at), c.mipmaps);
    for (std::size_t at = 32; at < pf_size_at; at += 4)
      EXPECT_EQ(u32_at(dds, at), 0u) << "reserved at " << at;
    EXPECT_EQ(u32_at(dds, pf_size_at), 32u);
    EXPECT_EQ(pixel_format_in(dds), c.pixel_format);
    EXPECT_EQ(u32_at(dds, caps_at), c.caps);
    // Covers the four words at 112, 116, 120 and 124, which complete the 128 bytes.
    for (std::size_t at = caps_at + 4; at < 128; at += 4) EXPECT_EQ(u32_at(dds, at), 0u) << "caps at " << at;
  }
}

TEST(TextureDds, SingleLevelFileIsHeaderAndLevel) {
  const Texture tex = load(ZtexWriter(TextureFormat::DXT5, 64, 32));
  const auto dds    = skarda::to_dds(tex);
  ASSERT_EQ(dds.size(), 128u + 2048u);
  EXPECT_EQ(std::memcmp(dds.data() + 128, tex.levels()[0].data(), 2048), 0);
}

TEST(TextureDds, LevelsFollowFromLevelZeroDown) {
  const Texture tex = load(ZtexWriter(TextureFormat::DXT1, 256, 256, 9));
  const auto dds    = skarda::to_dds(tex);
  // The header is copied from the result itself, so this test judges only what comes after it.
  std::vector<std::byte> expected(dds.begin(), dds.begin() + 128);
  // Comparing before the decrement lets the unsigned index stop at 0 without wrapping. The body
  // sees 8 down to 0, and element 8 is level 0, the largest.
  for (std::size_t i = tex.levels().size(); i-- > 0;) {
    const auto& level = tex.levels()[i];
    for (auto b : level) expected.push_back(std::byte(b));
  }
  EXPECT_EQ(dds, expected);
  // 32768 + 8192 + 2048 + 512 + 128 + 32 + 3 * 8, as the 4 x 4, 2 x 2 and 1 x 1 levels take one
  // 8-byte block each.
  EXPECT_EQ(dds.size(), 128u + 43704u);
}

TEST(TextureDds, PaletteLiesBetweenHeaderAndLevels) {
  const Texture tex =
      load(ZtexWriter(TextureFormat::P8, 2, 2).palette_entry(0, 1, 2, 3, 4).palette_entry(255, 5, 6, 7, 8));
  const auto dds = skarda::to_dds(tex);
  // 256 palette entries of 4 bytes, then 2 * 2 indices of one byte.
  ASSERT_EQ(dds.size(), 128u + 1024u + 4u);
  const std::array<std::byte, 4> first{std::byte(1), std::byte(2), std::byte(3), std::byte(4)};
  const std::array<std::byte, 4> last{std::byte(5), std::byte(6), std::byte(7), std::byte(8)};
  EXPECT_EQ(std::memcmp(dds.data() + 128, first.data(), 4), 0);
  // Entry 255 starts at 255 * 4 = 1020. Its bytes come out in the order in which they were given
  // to the writer.
  EXPECT_EQ(std::memcmp(dds.data() + 128 + 1020, last.data(), 4), 0);
  EXPECT_EQ(std::memcmp(dds.data() + 128 + 1024, tex.levels()[0].data(), 4), 0);
}
}  // namespace
