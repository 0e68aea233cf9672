/*
 * Checks PNG reading and writing on files built in memory. A table of small images covers the
 * colour types, bit depths, palettes and interlacing, each with the pixels expected in memory
 * order. Damaged files are then derived from one good file by cutting, flipping bits or rewriting
 * its header, and loading them must fail with a system error. The save tests call the codec
 * directly and look at its return value, and a round trip feeds the written bytes back through the
 * loader.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/image/pixmapcodecpng.h>
#include <vantor_kit/bytemutations.h>
#include <vantor_kit/pngwriter.h>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Vantor;
using namespace ImageTest;
using Kit::PngFile;

namespace {

// Makes save public so the tests see the codec's own true or false, not the exception that the
// pixmap's save ends in.
struct OpenPng : PixmapCodecPng {
  using PixmapCodecPng::save;
};

// The rows hold packed samples in file order, top to bottom, without the filter byte that PNG puts
// before each row.
PngFile png(int colorType, int depth, uint32_t w, uint32_t h, std::vector<uint8_t> rows) {
  PngFile f;
  f.colorType = colorType;
  f.depth     = depth;
  f.width     = w;
  f.height    = h;
  f.rows      = std::move(rows);
  return f;
}

// Test bytes that wrap at 256, by default 3, 40, 77 and so on. The steps used here are odd, so 256
// bytes in a row are all different and a misplaced one shows.
std::vector<uint8_t> ramp(size_t n, int step = 37) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * size_t(step) + 3);
  return v;
}

// 16-bit samples as PNG stores them (big-endian) turned into memory order (little-endian).
std::vector<uint8_t> swapped(std::vector<uint8_t> v) {
  // The bound i + 1 keeps the swap inside the vector; a last byte without a partner stays as it
  // is.
  for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
  return v;
}

struct LoadCase {
  const char* name;
  PngFile file;
  TextureFormat frm;
  std::vector<uint8_t> pixels;
};

std::vector<LoadCase> loadCases() {
  std::vector<LoadCase> c;
  // Grey below 8 bits is unpacked from the high bits down and stretched to 0..255: a set bit gives
  // 255.
  c.push_back({"grey 1",
               png(PngFile::Grey, 1, 8, 2, {0b10110010, 0b01001101}),
               TextureFormat::R8,
               {255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255}});
  // Two bits scale by 85, so the samples 0, 1, 2, 3 become 0, 85, 170, 255.
  c.push_back({"grey 2", png(PngFile::Grey, 2, 4, 1, {0b00011011}), TextureFormat::R8, {0, 85, 170, 255}});
  // Four bits scale by 17: 0x5A holds 5 and 10, which become 85 and 170.
  c.push_back({"grey 4", png(PngFile::Grey, 4, 2, 2, {0x0F, 0x5A}), TextureFormat::R8, {0, 255, 85, 170}});
  c.push_back({"grey 8", png(PngFile::Grey, 8, 3, 1, {1, 2, 3}), TextureFormat::R8, {1, 2, 3}});
  c.push_back({"grey 16",
               png(PngFile::Grey, 16, 2, 1, {0x12, 0x34, 0xAB, 0xCD}),
               TextureFormat::R16,
               {0x34, 0x12, 0xCD, 0xAB}});
  c.push_back({"rgb 8", png(PngFile::Rgb, 8, 2, 2, ramp(12)), TextureFormat::RGB8, ramp(12)});
  c.push_back({"rgb 16", png(PngFile::Rgb, 16, 2, 1, ramp(12)), TextureFormat::RGB16, swapped(ramp(12))});
  c.push_back({"grey alpha 8", png(PngFile::GreyAlpha, 8, 3, 1, ramp(6)), TextureFormat::RG8, ramp(6)});
  c.push_back(
      {"grey alpha 16", png(PngFile::GreyAlpha, 16, 1, 2, ramp(8)), TextureFormat::RG16, swapped(ramp(8))});
  c.push_back({"rgba 8", png(PngFile::Rgba, 8, 3, 2, ramp(24)), TextureFormat::RGBA8, ramp(24)});
  c.push_back({"rgba 16", png(PngFile::Rgba, 16, 2, 2, ramp(32)), TextureFormat::RGBA16, swapped(ramp(32))});

  // The byte holds the indices 0, 1, 2, 1. Without transparency the palette expands to three
  // channels, and with it to four. The case is pushed as a copy, so pal can be changed for the
  // next one.
  PngFile pal = png(PngFile::Palette, 2, 4, 1, {0b00011001});
  pal.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  c.push_back({"palette", pal, TextureFormat::RGB8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 40, 50, 60}});
  pal.transparency = {0, 128};  // the third entry has no alpha: opaque
  c.push_back({"palette with transparency",
               pal,
               TextureFormat::RGBA8,
               {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 40, 50, 60, 128}});
  // A row of 300 pixels is longer than the palette of 256, and the ramp reaches every index. Index
  // 3, the first, expands to 3, 252, 1 with alpha 77.
  PngFile wide = png(PngFile::Palette, 8, 300, 2, ramp(600, 1));
  for (int i = 0; i < 256; ++i) wide.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  wide.transparency.assign(256, 77);
  std::vector<uint8_t> wideOut;
  for (uint8_t idx : wide.rows)
    wideOut.insert(wideOut.end(), {idx, uint8_t(255 - idx), uint8_t(idx / 2), 77});
  c.push_back({"wide palette with transparency", wide, TextureFormat::RGBA8, wideOut});

  // Interlacing works on 8x8 tiles; 9x9 spills over one tile, and the 7x5 case below does not fill
  // one. Input and expected pixels are both in plain row order, so the passes must be put back
  // together exactly.
  PngFile laced    = png(PngFile::Rgba, 8, 9, 9, ramp(9 * 9 * 4, 5));
  laced.interlaced = true;
  c.push_back({"interlaced", laced, TextureFormat::RGBA8, ramp(9 * 9 * 4, 5)});
  PngFile lacedGrey    = png(PngFile::Grey, 16, 7, 5, ramp(7 * 5 * 2, 11));
  lacedGrey.interlaced = true;
  c.push_back({"interlaced grey 16", lacedGrey, TextureFormat::R16, swapped(ramp(7 * 5 * 2, 11))});
  return c;
}

TEST(PngCodec, ColourTypesAndDepths) {
  for (const auto& c : loadCases()) {
    SCOPED_TRACE(c.name);
    const Pixmap p = loadBytes(c.file.bytes());
    EXPECT_EQ(p.format(), c.frm);
    EXPECT_EQ(p.w(), c.file.width);
    EXPECT_EQ(p.h(), c.file.height);
    EXPECT_EQ(p.mipCount(), 1u);
    EXPECT_EQ(bytesOf(p), c.pixels);
  }
}

// Rewrites the size in the IHDR chunk and fixes its CRC, so only the size is a lie.
std::vector<uint8_t> withHeader(std::vector<uint8_t> b, uint32_t w, uint32_t h, int colorType = -1) {
  // The 8-byte signature, the chunk length and the chunk type come first, which puts the
  // big-endian width at byte 16, the height at 20 and the colour type at 25. A width of 20000 is
  // written as 00 00 4E 20.
  for (int i = 0; i < 4; ++i) {
    b[16 + i] = uint8_t(w >> (24 - 8 * i));
    b[20 + i] = uint8_t(h >> (24 - 8 * i));
  }
  // A negative type leaves the byte from the good file in place.
  if (colorType >= 0) b[25] = uint8_t(colorType);
  // The CRC covers the 4 type bytes and the 13 data bytes but not the length, hence 17 bytes from
  // offset 12. It must be computed after the fields above have changed.
  const uint32_t crc = uint32_t(crc32(0, b.data() + 12, 17));
  for (int i = 0; i < 4; ++i) b[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return b;
}

TEST(PngCodec, BrokenFilesFail) {
  const auto good = png(PngFile::Rgba, 8, 16, 16, ramp(16 * 16 * 4)).bytes();
  // The flipped bits leave the stored CRC stale, while the withHeader cases carry a correct one
  // and so test the check of the values themselves. At 16000x16000 the pixels would take
  // 1,024,000,000 bytes, far more than this small file can hold.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"signature only", Kit::truncated(good, 8)},
      {"cut in the header", Kit::truncated(good, 20)},
      {"cut in the data", Kit::truncated(good, good.size() / 2)},
      {"cut before the end chunk's last byte", Kit::truncated(good, good.size() - 1)},
      {"flipped data bit", Kit::bitFlipped(good, 45, 3)},
      {"flipped header bit", Kit::bitFlipped(good, 17, 0)},
      {"unknown colour type", withHeader(good, 16, 16, 1)},
      {"size beyond the limit", withHeader(good, 20000, 16)},
      {"size the stream cannot hold", withHeader(good, 16000, 16000)},
      {"no width", withHeader(good, 0, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSystemError([&] { loadBytes(c.bytes); }, SystemErrc::UnableToLoadAsset);
  }
}

TEST(PngCodec, EveryWrittenFormatReadsBackUnchanged) {
  const struct {
    TextureFormat frm;
    TextureFormat readAs;
  } cases[] = {
      {TextureFormat::R8, TextureFormat::R8},       {TextureFormat::RG8, TextureFormat::RG8},
      {TextureFormat::RGB8, TextureFormat::RGB8},   {TextureFormat::RGBA8, TextureFormat::RGBA8},
      {TextureFormat::R16, TextureFormat::R16},     {TextureFormat::RG16, TextureFormat::RG16},
      {TextureFormat::RGB16, TextureFormat::RGB16}, {TextureFormat::RGBA16, TextureFormat::RGBA16},
      {TextureFormat::Depth16, TextureFormat::R16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.frm));
    Pixmap img(5, 3, c.frm);
    // The pixels are in memory order, so for 16-bit formats the save has to swap to big-endian and
    // the load has to swap back.
    const auto pixels = ramp(img.dataSize(), 29);
    std::memcpy(img.data(), pixels.data(), pixels.size());
    std::vector<uint8_t> encoded;
    {
      MemWriter w(encoded);
      ASSERT_TRUE(OpenPng().save(w, nullptr, pixels.data(), pixels.size(), 5, 3, c.frm));
    }
    // 33 bytes are the signature and the whole header chunk, so the read of byte 28, the interlace
    // method, stays in range.
    ASSERT_GT(encoded.size(), 33u);
    EXPECT_EQ(encoded[28], 0) << "interlaced";
    const Pixmap back = loadBytes(encoded);
    EXPECT_EQ(back.format(), c.readAs);
    EXPECT_EQ(bytesOf(back), pixels);
  }
}

TEST(PngCodec, SaveTakesOnlyItsFormatsAndExtension) {
  // 64 bytes cover a 2x2 image in each plain format listed, even RGBA32F at 4 * 16, so a refusal
  // there comes from the extension or the format and not from missing data.
  const std::vector<uint8_t> px(64, 1);
  const struct {
    const char* ext;
    TextureFormat frm;
    bool taken;
  } cases[] = {
      {nullptr, TextureFormat::RGBA8, true},
      {"png", TextureFormat::R16, true},
      {"jpg", TextureFormat::RGBA8, false},
      {"PNG", TextureFormat::RGBA8, false},  // lower-cased by the caller
      {"png", TextureFormat::RGBA32F, false},
      {"png", TextureFormat::Depth24x8, false},
      {nullptr, TextureFormat::DXT1, false},
      {"png", TextureFormat::RGB32U, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.ext ? c.ext : "(none)") << " " << int(c.frm));
    std::vector<uint8_t> out;
    MemWriter w(out);
    EXPECT_EQ(OpenPng().save(w, c.ext, px.data(), px.size(), 2, 2, c.frm), c.taken);
  }
  // Fewer bytes than the image needs is not an image.
  std::vector<uint8_t> out;
  MemWriter w(out);
  // A 2x2 RGBA8 image needs 16 bytes, so 15 is one too few.
  EXPECT_FALSE(OpenPng().save(w, nullptr, px.data(), 15, 2, 2, TextureFormat::RGBA8));
}

TEST(PngCodec, ShortWriteIsAFailedSave) {
  const std::vector<uint8_t> px(64, 1);
  // The stream takes 20 bytes, fewer than the 33 of signature and header chunk, and the codec has
  // to report that as false.
  ShortWriter out(20);
  EXPECT_FALSE(OpenPng().save(out, nullptr, px.data(), px.size(), 4, 4, TextureFormat::RGBA8));
}

}  // namespace
