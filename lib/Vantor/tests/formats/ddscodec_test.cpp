/*
 * Builds DDS files in memory, loads them through Pixmap and checks that the compressed blocks
 * arrive unchanged, level after level. The broken variants start from one valid mip chain and must
 * end in UnableToLoadAsset, and saving a DXT image must be refused.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <vantor_kit/bytemutations.h>
#include <vantor_kit/ddswriter.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace ImageTest;

namespace {

// No value repeats within 256 bytes, so in the 184-byte chain a level that is missing or out of
// place changes the comparison.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 1);
  return v;
}

// Sizes count 4 x 4 blocks, rounded up per level: 5 x 3 DXT1 is 2 x 1 blocks of 8 bytes = 16, and
// 16 x 16 with 5 levels is 128 + 32 + 8 + 8 + 8 = 184. A header level count of 0 loads as one
// level. bpp is 0 because a block format has no whole bytes per pixel.
TEST(DdsCodec, LoadsLevelsLargestFirst) {
  const struct {
    const char* fourCC;
    TextureFormat frm;
    uint32_t w, h, mips;
    uint32_t loadedMips;
    size_t bytes;
  } cases[] = {
      {"DXT1", TextureFormat::DXT1, 5, 3, 0, 1, 16},
      {"DXT1", TextureFormat::DXT1, 16, 16, 5, 5, 184},
      {"DXT3", TextureFormat::DXT3, 8, 4, 4, 4, 32 + 16 + 16 + 16},
      {"DXT5", TextureFormat::DXT5, 1, 1, 1, 1, 16},
      {"DXT5", TextureFormat::DXT5, 12, 4, 2, 2, 48 + 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fourCC << " " << c.w << "x" << c.h << " mips " << c.mips);
    Kit::DdsFile dds;
    dds.fourCC     = c.fourCC;
    dds.width      = c.w;
    dds.height     = c.h;
    dds.mipCount   = c.mips;
    dds.levels     = pattern(c.bytes);
    const Pixmap p = loadBytes(dds.bytes());
    EXPECT_EQ(p.format(), c.frm);
    EXPECT_EQ(p.w(), c.w);
    EXPECT_EQ(p.h(), c.h);
    EXPECT_EQ(p.mipCount(), c.loadedMips);
    EXPECT_EQ(p.bpp(), 0u);
    EXPECT_EQ(bytesOf(p), dds.levels);
  }
}

TEST(DdsCodec, BrokenFilesFail) {
  Kit::DdsFile good;
  good.width = good.height = 16;
  good.mipCount            = 5;
  good.levels              = pattern(184);
  const auto goodBytes     = good.bytes();

  // Edits a fresh copy of the good file each time, so faults do not add up from case to case. 16
  // halves to 1 in 5 levels, which makes 6 one too many.
  auto with = [&](auto edit) {
    Kit::DdsFile d = good;
    edit(d);
    return d.bytes();
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"other FourCC", with([](Kit::DdsFile& d) { d.fourCC = "DXT2"; })},
      {"uncompressed", with([](Kit::DdsFile& d) { d.fourCC = std::string(4, '\0'); })},
      {"short header", Kit::truncated(goodBytes, 100)},
      {"one byte short", Kit::truncated(goodBytes, goodBytes.size() - 1)},
      {"more levels than halving makes", with([](Kit::DdsFile& d) { d.mipCount = 6; })},
      {"absurd level count", with([](Kit::DdsFile& d) { d.mipCount = 0xFFFFFFFF; })},
      {"huge size, tiny file", with([](Kit::DdsFile& d) {
         // The largest 32-bit size: rounding it up to whole blocks in 32 bits would wrap around to
         // almost nothing.
         d.width = d.height = 0xFFFFFFFF;
         d.mipCount         = 1;
       })},
      {"huge chain, tiny file", with([](Kit::DdsFile& d) {
         // 0x10000 really does halve to 1 in 17 levels, so the level count is valid and the size
         // has to be caught. The first level alone needs 16384 x 16384 x 8 = 2^31 bytes.
         d.width = d.height = 0x10000;
         d.mipCount         = 17;
       })},
      {"no width", with([](Kit::DdsFile& d) { d.width = 0; })},
      {"no height", with([](Kit::DdsFile& d) { d.height = 0; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSystemError([&] { loadBytes(c.bytes); }, SystemErrc::UnableToLoadAsset);
  }
}

TEST(DdsCodec, NeverSaves) {
  for (TextureFormat frm : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5})
    expectSystemError([&] { saveBytes(Pixmap(4, 4, frm), "dds"); }, SystemErrc::UnableToSaveAsset);
}

}  // namespace
