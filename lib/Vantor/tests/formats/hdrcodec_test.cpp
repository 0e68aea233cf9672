/*
 * Checks the reading of Radiance pictures, flat and run-length coded, against floats worked out
 * from the same RGBE pixels by the test kit. Files come from HdrFile, whose header, resolution
 * line and pixels can be changed separately; scanlines it would not produce are put together by
 * hand and joined to its header. Much of the work lies in the border between the two encodings,
 * because a reader has to tell them apart from the first four bytes of a scanline.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <vantor_kit/bytemutations.h>
#include <vantor_kit/hdrwriter.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace ImageTest;
using Kit::HdrFile;
using Kit::Rgbe;

namespace {

// Combines each of the three mantissas with the pixel's shared exponent in p[3]. Three floats per
// pixel come out, matching RGB32F.
std::vector<float> expectedFloats(const std::vector<Rgbe>& px) {
  std::vector<float> out;
  for (const auto& p : px)
    for (int c = 0; c < 3; ++c) out.push_back(Kit::hdrChannel(p[size_t(c)], p[3]));
  return out;
}

// Copies instead of casting the pixel pointer. The size must be a multiple of 4, which holds for
// the RGB32F images used here.
std::vector<float> floatsOf(const Pixmap& p) {
  std::vector<float> out(p.dataSize() / 4);
  std::memcpy(out.data(), p.data(), p.dataSize());
  return out;
}

HdrFile picture(int w, int h, HdrFile::Encoding enc) {
  HdrFile f;
  f.width    = w;
  f.height   = h;
  f.encoding = enc;
  f.pixels   = Kit::hdrPattern(w, h);
  return f;
}

TEST(HdrCodec, DecodesFlatAndRunLengthPictures) {
  HdrFile commented  = picture(9, 2, HdrFile::Encoding::RunLength);
  commented.header   = {"#?RADIANCE", "#comment", "EXPOSURE=1.0", "GAMMA=2.2"};  // no FORMAT line at all
  HdrFile fallback   = picture(8, 3, HdrFile::Encoding::Flat);  // wide enough for run-length, but flat
  HdrFile highHead   = picture(8, 2, HdrFile::Encoding::Flat);
  // A run-length scanline starts with 2, 2, then the width as high and low byte, with the high
  // byte below 128. Here 200 breaks that rule, so the four bytes are an ordinary pixel.
  highHead.pixels[0] = {2, 2, 200, 130};  // looks like a scanline head, but hi is 128 or more
  // Run-length coding applies to widths from 8 to 32767, and the cases sit on both sides of those
  // limits. 32768 = 0x8000 would need a high byte of 128, so it has to be flat.
  const struct {
    const char* name;
    HdrFile file;
  } cases[] = {
      {"width 7 is read flat", picture(7, 3, HdrFile::Encoding::Flat)},
      {"width 8 run-length", picture(8, 3, HdrFile::Encoding::RunLength)},
      {"runs and literals", picture(300, 4, HdrFile::Encoding::RunLength)},
      {"header lines ignored", commented},
      {"flat data where run-length could be", fallback},
      {"head with a high byte of 128 or more is a flat pixel", highHead},
      {"width beyond run-length is flat", picture(32768, 1, HdrFile::Encoding::Flat)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixmap p = loadBytes(c.file.bytes());
    EXPECT_EQ(p.format(), TextureFormat::RGB32F);
    EXPECT_EQ(p.bpp(), 12u);
    EXPECT_EQ(p.w(), uint32_t(c.file.width));
    EXPECT_EQ(p.h(), uint32_t(c.file.height));
    EXPECT_EQ(p.dataSize(), size_t(c.file.width) * size_t(c.file.height) * 12);
    // Exact comparison is possible because decoding scales small integers by powers of two, which
    // loses nothing in a float.
    EXPECT_EQ(floatsOf(p), expectedFloats(c.file.pixels));
  }
}

TEST(HdrCodec, RgbeConversion) {
  HdrFile f;
  f.width                           = 3;
  f.height                          = 1;
  // The scale is 2^(e - 136): exponent 136 leaves 128, 64, 255 as they are and 129 divides by 128.
  // Exponent 0 means black whatever the mantissas hold, so 10, 20, 30 become zeros.
  f.pixels                          = {{128, 64, 255, 136}, {10, 20, 30, 0}, {1, 2, 3, 129}};
  const auto floats                 = floatsOf(loadBytes(f.bytes()));
  const std::vector<float> expected = {128, 64, 255, 0, 0, 0, 1.0f / 128, 2.0f / 128, 3.0f / 128};
  EXPECT_EQ(floats, expected);
}

TEST(HdrCodec, ScanlineThatStopsBeingRunLengthIsReadFlatToTheEnd) {
  HdrFile f  = picture(10, 3, HdrFile::Encoding::Flat);
  auto bytes = f.bytes();
  // Rebuild: first scanline run-length coded, the rest flat.
  const size_t headerEnd = bytes.size() - 10 * 3 * 4;
  // The flat file ends in exactly 10 x 3 pixels of 4 bytes, so taking 120 off its size leaves the
  // header.
  std::vector<uint8_t> mixed(bytes.begin(), bytes.begin() + long(headerEnd));
  const auto first = Kit::hdrRunLengthScanline(f.pixels.data(), 10);
  mixed.insert(mixed.end(), first.begin(), first.end());
  // Starts at pixel 10, the first of the second row, since the first row has just been added in
  // coded form.
  for (size_t i = 10; i < f.pixels.size(); ++i)
    mixed.insert(mixed.end(), f.pixels[i].begin(), f.pixels[i].end());
  EXPECT_EQ(floatsOf(loadBytes(mixed)), expectedFloats(f.pixels));
}

// Sets no pixels, so bytes() serves for its header and the given scanline supplies the picture
// data.
std::vector<uint8_t> rleFile(int w, const std::vector<uint8_t>& scanline) {
  HdrFile f;
  f.width    = w;
  f.height   = 1;
  auto bytes = f.bytes();
  bytes.insert(bytes.end(), scanline.begin(), scanline.end());
  return bytes;
}

TEST(HdrCodec, BrokenFilesFail) {
  HdrFile otherFormat = picture(4, 1, HdrFile::Encoding::Flat);
  otherFormat.header  = {"#?RADIANCE", "FORMAT=32-bit_rle_xyze"};
  HdrFile flipped     = picture(4, 2, HdrFile::Encoding::Flat);
  flipped.resolution  = "+Y 2 +X 4";
  HdrFile zero        = picture(4, 2, HdrFile::Encoding::Flat);
  zero.resolution     = "-Y 0 +X 4";
  HdrFile longLine    = picture(4, 1, HdrFile::Encoding::Flat);
  // One byte more than the longest line accepted by LineOf255BytesIsStillALine.
  longLine.header.push_back(std::string(256, 'a'));
  HdrFile huge           = picture(4, 1, HdrFile::Encoding::Flat);
  // Both sides are the largest 32-bit int. At 12 bytes per pixel the product is about 5.5 x 10^19,
  // beyond even 64 bits, so a plain multiplication would wrap.
  huge.resolution        = "-Y 2147483647 +X 2147483647";
  HdrFile tall           = picture(4, 1, HdrFile::Encoding::Flat);
  tall.resolution        = "-Y 100000 +X 100";  // run-length sized, far more than the stream
  HdrFile overflowing    = picture(4, 1, HdrFile::Encoding::Flat);
  overflowing.resolution = "-Y 99999999999 +X 4";
  const auto good        = picture(20, 2, HdrFile::Encoding::RunLength).bytes();
  // A header whose size line the engine's reader refuses, and then, where the general reader goes
  // on from, a run-length file cut inside its scanlines: the general reader would read zero counts
  // past the end for ever.
  std::vector<uint8_t> refusedThenCut;
  for (char c : std::string("#?RADIANCE\n\n-Y 3- +X 7\n")) refusedThenCut.push_back(uint8_t(c));
  const auto cut = Kit::truncated(good, good.size() - 3);
  refusedThenCut.insert(refusedThenCut.end(), cut.begin(), cut.end());

  // Hand-made run-length scanlines of width 8: head, then the four planes.
  const std::vector<uint8_t> plane = {8 + 128, 7};
  // Puts the head and first plane in front of three good planes, which keeps the fault in one
  // place. A count above 128 repeats the next byte count - 128 times, so {8 + 128, 7} fills a
  // plane of 8; smaller counts announce literal bytes. The case of 6 + 3 = 9 has two runs that fit
  // singly but overrun the plane together. The valid scanline at the end uses a run of 5 and 3
  // literals to make 8.
  auto scan                        = [&](std::vector<uint8_t> head, std::vector<uint8_t> firstPlane) {
    std::vector<uint8_t> s = std::move(head);
    s.insert(s.end(), firstPlane.begin(), firstPlane.end());
    for (int i = 0; i < 3; ++i) s.insert(s.end(), plane.begin(), plane.end());
    return s;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"other pixel format", otherFormat.bytes()},
      {"+Y orientation", flipped.bytes()},
      {"no height", zero.bytes()},
      {"header line of 256 bytes", longLine.bytes()},
      {"huge size", huge.bytes()},
      {"size the stream cannot hold", tall.bytes()},
      {"size past int", overflowing.bytes()},
      {"cut in the pixels", Kit::truncated(good, good.size() - 3)},
      {"cut in the header", Kit::truncated(good, 20)},
      {"cut in the pixels after a refused header", refusedThenCut},
      {"head announces another width", rleFile(8, scan({2, 2, 0, 9}, plane))},
      {"count 0", rleFile(8, scan({2, 2, 0, 8}, {0, 1}))},
      {"run longer than the plane", rleFile(8, scan({2, 2, 0, 8}, {9 + 128, 1}))},
      {"literal longer than the plane", rleFile(8, scan({2, 2, 0, 8}, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9}))},
      {"run past the plane's end", rleFile(8, scan({2, 2, 0, 8}, {6 + 128, 1, 3 + 128, 2}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSystemError([&] { loadBytes(c.bytes); }, SystemErrc::UnableToLoadAsset);
  }
  // The same scanline with proper counts loads, so the cases above fail for their one fault.
  EXPECT_EQ(loadBytes(rleFile(8, scan({2, 2, 0, 8}, {5 + 128, 1, 3, 2, 3, 4}))).w(), 8u);
}

TEST(HdrCodec, LineOf255BytesIsStillALine) {
  HdrFile f = picture(4, 1, HdrFile::Encoding::Flat);
  // The longest header line that is still accepted; BrokenFilesFail has the refused neighbour with
  // 256 bytes.
  f.header.push_back(std::string(255, 'a'));
  EXPECT_EQ(loadBytes(f.bytes()).w(), 4u);
}

}  // namespace
