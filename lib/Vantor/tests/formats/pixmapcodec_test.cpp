/*
 * Drives image loading and saving through the codec registry, from both the pixmap side and the
 * raw load and free calls. Inputs are built in memory by the kit writers, so each test knows the
 * exact bytes, sizes and stream positions to expect. Loading has to recognise the data from its
 * head and save has to find a codec for the extension and format; when none succeeds, a system
 * error with a fixed code and text is expected.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/image/pixmapcodecpng.h>
#include <Vantor/formats/pixmapcodec.h>
#include <vantor_kit/ddswriter.h>
#include <vantor_kit/pngwriter.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace ImageTest;

namespace {

// The using-declaration makes save public here, so a test can call this one codec without the
// registry and keep its output as a reference.
struct OpenPng : PixmapCodecPng {
  using PixmapCodecPng::save;
};

// A stream that gives back fewer bytes than asked.
class NoGiveBack : public MemReader {
 public:
  using MemReader::MemReader;
  // Moves nothing and reports one byte too few, so a caller notices the failure by comparing the
  // result with n.
  size_t unget(size_t n) override { return n > 0 ? n - 1 : 0; }
};

TEST(PixmapCodec, UnknownDataFailsWithUnableToLoadAsset) {
  const std::vector<uint8_t> inputs[] = {{}, {'x'}, std::vector<uint8_t>(300, 0xEE)};
  for (const auto& in : inputs) {
    try {
      loadBytes(in);
      ADD_FAILURE() << "loaded";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(SystemErrc::UnableToLoadAsset));
      EXPECT_STREQ(e.what(), "Unable to load asset");
    }
  }
}

TEST(PixmapCodec, StreamThatCannotGiveBackItsHeadFails) {
  Kit::DdsFile dds;
  dds.levels.assign(8, 0);
  const auto bytes = dds.bytes();
  NoGiveBack in(bytes);
  expectSystemError([&] { Pixmap p(in); }, SystemErrc::UnableToLoadAsset);
}

TEST(PixmapCodec, LoadImgReportsBppAndByteCountInItsOwnOrder) {
  Kit::DdsFile dds;
  dds.width    = 5;
  dds.height   = 3;
  dds.mipCount = 0;
  dds.levels.assign(16, 0x11);
  const auto bytes = dds.bytes();
  MemReader in(bytes);
  // The starting 99 makes sure that a bpp of 0 was really written by the call.
  uint32_t w = 0, h = 0, mips = 0, bpp = 99;
  size_t dataSz     = 0;
  TextureFormat frm = TextureFormat::Undefined;
  // DXT1 stores 8 bytes per 4x4 block, so 5x3 rounds up to 2x1 blocks and 16 bytes. A header mip
  // count of 0 comes back as one level.
  uint8_t* data     = PixmapCodec::loadImg(in, w, h, frm, mips, bpp, dataSz);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(frm, TextureFormat::DXT1);
  EXPECT_EQ(mips, 1u);
  EXPECT_EQ(bpp, 0u);
  EXPECT_EQ(dataSz, 16u);
  PixmapCodec::freeImg(data);

  Kit::PngFile png;
  png.colorType = Kit::PngFile::Rgba;
  png.depth     = 16;
  png.width     = 3;
  png.height    = 2;
  // Four 16-bit channels make 8 bytes per pixel, and 3 * 2 * 8 = 48.
  png.rows.assign(48, 7);
  const auto pngBytes = png.bytes();
  MemReader pngIn(pngBytes);
  data = PixmapCodec::loadImg(pngIn, w, h, frm, mips, bpp, dataSz);
  EXPECT_EQ(frm, TextureFormat::RGBA16);
  EXPECT_EQ(bpp, 8u);
  EXPECT_EQ(dataSz, 48u);
  PixmapCodec::freeImg(data);
}

TEST(PixmapCodec, CodecThatFailsAfterReadingLeavesTheStreamWhereItStopped) {
  Kit::DdsFile dds;
  dds.fourCC = "ATI2";
  dds.levels.assign(16, 0);
  const auto bytes = dds.bytes();
  MemReader in(bytes);
  expectSystemError([&] { Pixmap p(in); }, SystemErrc::UnableToLoadAsset);
  // 128 is the 4-byte DDS magic plus the 124-byte header: the codec stopped before the pixel data
  // and the stream was not rewound.
  EXPECT_EQ(in.cursorPosition(), 128u);
}

TEST(PixmapCodec, SaveLowerCasesTheExtensionAndFallsBackToNoExtension) {
  const uint8_t px[4] = {9, 8, 7, 6};
  const Pixmap img    = pixmapOf(1, 1, TextureFormat::RGBA8, px);
  std::vector<uint8_t> direct;
  {
    MemWriter w(direct);
    ASSERT_TRUE(OpenPng().save(w, nullptr, px, 4, 1, 1, TextureFormat::RGBA8));
  }
  EXPECT_EQ(saveBytes(img, "PNG"), direct);
  EXPECT_EQ(saveBytes(img, "pNg"), direct);
  EXPECT_EQ(saveBytes(img, "unclaimed"), direct);
  EXPECT_EQ(saveBytes(img, nullptr), direct);
  const auto jpeg = saveBytes(img, "JPEG");
  ASSERT_GE(jpeg.size(), 2u);
  // FF D8 is the JPEG start marker, which shows that the extension chose the codec.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
}

TEST(PixmapCodec, NoTakerFailsWithUnableToSaveAsset) {
  const TextureFormat untaken[] = {TextureFormat::DXT1, TextureFormat::DXT5, TextureFormat::RGBA32U,
                                   TextureFormat::Depth24S8, TextureFormat::Undefined};
  for (TextureFormat frm : untaken) {
    try {
      saveBytes(Pixmap(4, 4, frm), "png");
      ADD_FAILURE() << int(frm) << " saved";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(SystemErrc::UnableToSaveAsset));
      EXPECT_STREQ(e.what(), "Unable to save asset");
    }
  }
}

TEST(PixmapCodec, BytesOfFailedCodecsStayInTheOutput) {
  const Pixmap img(16, 16, TextureFormat::RGBA8);
  ShortWriter out(10);
  expectSystemError([&] { img.save(out, "png"); }, SystemErrc::UnableToSaveAsset);
  // A caller must discard the output after a failed save, because what was written before the
  // failure is not taken back.
  EXPECT_EQ(out.out.size(), 10u);
}

}  // namespace
