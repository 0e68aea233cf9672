/*
 * Loads and saves small images built in memory to pin down how the stb-backed codec behaves at its
 * edges: unusual headers, cut files, read-ahead, short writes and lossy conversions. Loading goes
 * through Pixmap, while commonSave calls the codec directly and reports whether it took the job.
 * Input that is broken must end in UnableToLoadAsset. Several tests save a good file first and
 * then damage its bytes, so they depend on the save path working too.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/image/pixmapcodeccommon.h>
#include <vantor_kit/bytemutations.h>
#include <vantor_kit/pnmwriter.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Vantor;
using namespace ImageTest;

namespace {

// The public using-declaration makes save callable from the tests. A refusal then shows up as a
// plain false, where Pixmap::save would turn it into an exception.
struct OpenCommon : PixmapCodecCommon {
  using PixmapCodecCommon::save;
};

// Bytes wrap modulo 256: with step 41 they run 5, 46, 87, 128, 169, 210, 251, 36. An odd step goes
// through 256 different values before repeating, so swapped or shifted bytes show up in a
// comparison. Keep the step odd for that reason.
std::vector<uint8_t> ramp(size_t n, int step = 41) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * size_t(step) + 5);
  return v;
}

// Returns whatever was written even when the codec refuses, so a test can check that a refusal
// left no bytes behind. The codec's own answer goes to taken if the caller passes one.
std::vector<uint8_t> commonSave(const void* data, size_t size, uint32_t w, uint32_t h, TextureFormat frm,
                                const char* ext, bool* taken = nullptr) {
  std::vector<uint8_t> out;
  MemWriter writer(out);
  const bool ok = OpenCommon().save(writer, ext, static_cast<const uint8_t*>(data), size, w, h, frm);
  if (taken) *taken = ok;
  return out;
}

TEST(CommonCodec, ReadsRawPnm) {
  const auto rgb      = ramp(4 * 3 * 3);
  const Pixmap colour = loadBytes(Kit::pnmBytes("P6", 4, 3, rgb));
  EXPECT_EQ(colour.format(), TextureFormat::RGB8);
  // bpp counts bytes per pixel, not bits.
  EXPECT_EQ(colour.bpp(), 3u);
  EXPECT_EQ(bytesOf(colour), rgb);

  const auto grey   = ramp(5 * 2);
  const Pixmap mono = loadBytes(Kit::pnmBytes("P5", 5, 2, grey));
  EXPECT_EQ(mono.format(), TextureFormat::R8);
  EXPECT_EQ(mono.bpp(), 1u);
  EXPECT_EQ(bytesOf(mono), grey);
}

TEST(CommonCodec, SixteenBitFilesKeepTheirDepth) {
  const std::string head = "P5\n2 1\n65535\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), {0x12, 0x34, 0xAB, 0xCD});  // big-endian samples
  const Pixmap p = loadBytes(bytes);
  EXPECT_EQ(p.format(), TextureFormat::R16);
  EXPECT_EQ(p.bpp(), 2u);
  // Copied out as native integers, so the test demands that the loader has turned the file's
  // big-endian samples into host order.
  uint16_t v[2];
  std::memcpy(v, p.data(), 4);
  EXPECT_EQ(v[0], 0x1234);
  EXPECT_EQ(v[1], 0xABCD);
}

TEST(CommonCodec, GivesBackItsReadAheadSoImagesCanFollowEachOther) {
  const auto a      = ramp(3 * 2 * 3, 3);
  const auto b      = ramp(2 * 2, 7);
  auto stream       = Kit::pnmBytes("P6", 3, 2, a);
  const auto second = Kit::pnmBytes("P5", 2, 2, b);
  stream.insert(stream.end(), second.begin(), second.end());
  stream.insert(stream.end(), 200, 0x55);  // trailing bytes stb reads ahead into
  MemReader in(stream);
  const Pixmap first(in);
  EXPECT_EQ(bytesOf(first), a);
  // The cursor must stand exactly on the first byte of the second file. Any read-ahead not handed
  // back would make the next load start in the middle of that file.
  EXPECT_EQ(in.cursorPosition(), stream.size() - second.size() - 200);
  const Pixmap next(in);
  EXPECT_EQ(bytesOf(next), b);
}

class FailingUnget : public MemReader {
 public:
  using MemReader::MemReader;
  // The first call goes through and later ones report that nothing was put back, so the load gets
  // past its first give-back and has to notice the failure of a later one.
  size_t unget(size_t n) override { return ++calls == 1 ? MemReader::unget(n) : 0; }
  int calls = 0;
};

TEST(CommonCodec, FailedGiveBackIsAnError) {
  auto bytes = Kit::pnmBytes("P5", 2, 2, ramp(4));
  // Bytes behind the image give the decoder something to read ahead into, and so something to give
  // back.
  bytes.insert(bytes.end(), 100, 0);
  FailingUnget in(bytes);
  expectSystemError([&] { Pixmap p(in); }, SystemErrc::UnableToLoadAsset);
}

TEST(CommonCodec, SkipPastTheEndIsAnError) {
  // A BMP whose pixel offset points far past the end: stb skips there and would decode zeros.
  const uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto bmp             = commonSave(px, 12, 2, 2, TextureFormat::RGB8, "bmp");
  // The loop below writes bytes 10 to 13, which must exist.
  ASSERT_GT(bmp.size(), 14u);
  const uint32_t offset = 100000;
  // The pixel offset is a little-endian 32-bit field at byte 10 of the BMP header: 100000 =
  // 0x000186A0 is stored as A0 86 01 00.
  for (int i = 0; i < 4; ++i) bmp[10 + i] = uint8_t(offset >> (8 * i));
  expectSystemError([&] { loadBytes(bmp); }, SystemErrc::UnableToLoadAsset);
}

TEST(CommonCodec, RadianceThroughStbGivesFloats) {
  // "#?RGBE" is stb's spelling; the engine's own Radiance reader only takes "#?RADIANCE".
  const std::string head = "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  // The shared exponent 129 scales by 2^(129 - 136) = 1/128, so 128, 64, 32 become 1.0, 0.5, 0.25.
  // The second pixel has exponent 0, which means black. Being 2 pixels wide, the line is too short
  // for run-length coding and is read flat.
  bytes.insert(bytes.end(), {128, 64, 32, 129, 0, 0, 0, 0});
  const Pixmap p = loadBytes(bytes);
  EXPECT_EQ(p.format(), TextureFormat::RGB32F);
  EXPECT_EQ(p.bpp(), 12u);
  float f[6];
  std::memcpy(f, p.data(), sizeof(f));
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.5f);
  EXPECT_FLOAT_EQ(f[2], 0.25f);
  EXPECT_EQ(f[3], 0.0f);
}

// The 64 extra bytes stand in for pixels. A 2 x 2 RGB image needs 12, so the max value case cannot
// fail merely for lack of data.
std::vector<uint8_t> text(const std::string& t) {
  std::vector<uint8_t> out(t.begin(), t.end());
  out.resize(out.size() + 64, 7);
  return out;
}

TEST(CommonCodec, BrokenFilesFail) {
  const auto good  = Kit::pnmBytes("P6", 4, 4, ramp(48));
  // Neighbouring pixels differ in each channel by 4 x 97 mod 256 = 132, so run-length coding finds
  // no runs to shorten and the cut of 10 bytes lands in real pixel data.
  const auto noise = ramp(16 * 16 * 4, 97);
  const auto tga   = commonSave(noise.data(), noise.size(), 16, 16, TextureFormat::RGBA8, "tga");
  const auto bmp   = commonSave(noise.data(), noise.size(), 16, 16, TextureFormat::RGBA8, "bmp");
  // A grey TGA header claiming 16000 x 16000 pixels, followed by a few of them.
  std::vector<uint8_t> bigTga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 8, 0};
  bigTga.insert(bigTga.end(), 64, 0x40);
  // Each entry should fail for one reason. The image 16385 pixels wide comes with its full 49155
  // bytes of pixels, so its size alone has to cause the error, and the 64 x 64 one is cut more
  // than 1000 bytes before its end.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut in the pixels", Kit::truncated(good, good.size() - 5)},
      {"header only", Kit::truncated(good, 8)},
      {"cut TGA", Kit::truncated(tga, tga.size() - 10)},
      {"cut BMP", Kit::truncated(bmp, bmp.size() - 10)},
      {"TGA far larger than its file", bigTga},
      {"PNM number past int", text("P5\n# big\n99999999999 2\n255\n")},
      {"PNM max value past int", text("P6 2 2 4294967296\n")},
      {"cut in a long image", Kit::truncated(Kit::pnmBytes("P5", 64, 64, ramp(4096)), 3000)},
      {"beyond the size limit", Kit::pnmBytes("P6", 16385, 1, ramp(16385 * 3))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSystemError([&] { loadBytes(c.bytes); }, SystemErrc::UnableToLoadAsset);
  }
}

// The size test comes first so that std::equal does not read past a short buffer. An empty head
// matches anything, including empty output.
bool startsWith(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> head) {
  return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
}

TEST(CommonCodec, SaveByFormatAndExtension) {
  // 256 bytes, enough for 4 x 4 pixels of the widest format here, 16 bytes each. Narrower formats
  // use the same buffer and are handed more bytes than they need.
  const auto px                                 = ramp(4 * 4 * 16);
  const std::initializer_list<uint8_t> pngHead  = {0x89, 'P', 'N', 'G'};
  const std::initializer_list<uint8_t> jpegHead = {0xFF, 0xD8};
  const std::initializer_list<uint8_t> bmpHead  = {'B', 'M'};
  const std::initializer_list<uint8_t> hdrHead  = {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'};
  const std::initializer_list<uint8_t> none     = {};
  // The pixel format decides before the extension does: float images become Radiance even under
  // "png", and are refused for "jpg", while 8-bit images are refused for "hdr". Without an
  // extension, RGBA8 becomes PNG. TGA has no signature at its start, so its entry uses the empty
  // head and checks acceptance only.
  const struct {
    TextureFormat frm;
    const char* ext;
    bool taken;
    std::initializer_list<uint8_t> head;
  } cases[] = {
      {TextureFormat::RGBA8, nullptr, true, pngHead},  {TextureFormat::R8, "png", true, pngHead},
      {TextureFormat::RGB8, "jpg", true, jpegHead},    {TextureFormat::RG8, "jpeg", true, jpegHead},
      {TextureFormat::RGBA8, "bmp", true, bmpHead},    {TextureFormat::RGB8, "tga", true, none},
      {TextureFormat::RGBA8, "gif", false, none},      {TextureFormat::RGBA32F, nullptr, true, hdrHead},
      {TextureFormat::R32F, "png", true, hdrHead},     {TextureFormat::Depth32F, "hdr", true, hdrHead},
      {TextureFormat::RG32F, "jpg", false, none},      {TextureFormat::RGBA16, "bmp", true, bmpHead},
      {TextureFormat::Depth16, "jpg", true, jpegHead}, {TextureFormat::Depth24x8, "png", false, none},
      {TextureFormat::Depth24S8, "tga", false, none},  {TextureFormat::RGBA32U, nullptr, false, none},
      {TextureFormat::DXT1, nullptr, false, none},     {TextureFormat::RGBA8, "hdr", false, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.frm) << " " << (c.ext ? c.ext : "(none)"));
    bool taken     = false;
    const auto out = commonSave(px.data(), px.size(), 4, 4, c.frm, c.ext, &taken);
    EXPECT_EQ(taken, c.taken);
    EXPECT_TRUE(startsWith(out, c.head));
    // A refusal must leave the output untouched, or a codec tried afterwards would write behind
    // stray bytes.
    if (!c.taken) {
      EXPECT_TRUE(out.empty());
    }
  }
}

// Null data of size 0 counts as success, so a caller can tell this case from a refusal by the
// return value and not by the empty output.
TEST(CommonCodec, EmptyJpegWritesNothingAndSucceeds) {
  bool taken     = false;
  const auto out = commonSave(nullptr, 0, 0, 0, TextureFormat::RGB8, "jpg", &taken);
  EXPECT_TRUE(taken);
  EXPECT_TRUE(out.empty());
}

TEST(CommonCodec, ShortWriteFailsTheSave) {
  const auto px = ramp(8 * 8 * 4);
  for (const char* ext : {"png", "jpg", "bmp", "tga"}) {
    SCOPED_TRACE(ext);
    // 16 bytes are fewer than even the 18-byte TGA header, so each of these saves is bound to meet
    // a short write.
    ShortWriter out(16);
    EXPECT_FALSE(OpenCommon().save(out, ext, px.data(), px.size(), 8, 8, TextureFormat::RGBA8));
  }
  // 16 floats are the 64 bytes of a 2 x 2 RGBA32F image.
  std::vector<float> f(16, 0.5f);
  ShortWriter out(16);
  EXPECT_FALSE(OpenCommon().save(out, "hdr", reinterpret_cast<const uint8_t*>(f.data()), 64, 2, 2,
                                 TextureFormat::RGBA32F));
}

TEST(CommonCodec, TgaRoundTripIsExact) {
  const TextureFormat formats[] = {TextureFormat::R8, TextureFormat::RG8, TextureFormat::RGB8,
                                   TextureFormat::RGBA8};
  for (TextureFormat frm : formats) {
    SCOPED_TRACE(int(frm));
    // An odd width gives rows such as 7 x 3 = 21 bytes, which would expose any row alignment
    // slipped in on the way.
    Pixmap img(7, 5, frm);
    const auto px = ramp(img.dataSize());
    std::memcpy(img.data(), px.data(), px.size());
    const Pixmap back = loadBytes(saveBytes(img, "tga"));
    EXPECT_EQ(back.format(), frm);
    EXPECT_EQ(bytesOf(back), px);
  }
}

TEST(CommonCodec, BmpRoundTripAsStbStoresIt) {
  // Grey is stored as three equal channels, so one byte per pixel comes back as three and the
  // format changes to RGB8.
  const uint8_t grey[4] = {10, 20, 30, 40};
  const Pixmap r8       = loadBytes(saveBytes(pixmapOf(2, 2, TextureFormat::R8, grey), "bmp"));
  EXPECT_EQ(r8.format(), TextureFormat::RGB8);
  EXPECT_EQ(bytesOf(r8), (std::vector<uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}));

  // The alpha values 99 and 98 are lost; the grey values are spread over three channels as above.
  const uint8_t greyAlpha[4] = {10, 99, 20, 98};
  const Pixmap rg8           = loadBytes(saveBytes(pixmapOf(2, 1, TextureFormat::RG8, greyAlpha), "bmp"));
  EXPECT_EQ(rg8.format(), TextureFormat::RGB8);
  EXPECT_EQ(bytesOf(rg8), (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));

  // Rows of 3 RGB pixels take 9 bytes and BMP pads them to 12. The padding must not turn up among
  // the loaded pixels.
  const auto rgb    = ramp(3 * 3 * 3);
  const Pixmap rgb8 = loadBytes(saveBytes(pixmapOf(3, 3, TextureFormat::RGB8, rgb.data()), "bmp"));
  EXPECT_EQ(rgb8.format(), TextureFormat::RGB8);
  EXPECT_EQ(bytesOf(rgb8), rgb);

  // Four channels do keep their alpha, unlike the two-channel case.
  const auto rgba    = ramp(3 * 2 * 4);
  const Pixmap rgba8 = loadBytes(saveBytes(pixmapOf(3, 2, TextureFormat::RGBA8, rgba.data()), "bmp"));
  EXPECT_EQ(rgba8.format(), TextureFormat::RGBA8);
  EXPECT_EQ(bytesOf(rgba8), rgba);
}

TEST(CommonCodec, JpegRoundTripIsClose) {
  Pixmap img(16, 16, TextureFormat::RGB8);
  auto* p = static_cast<uint8_t*>(img.data());
  // Red climbs from 100 to 130 along a row, green from 80 to 110 down the rows, and blue stays
  // flat. Such gentle slopes lose little in JPEG, which is what makes a tolerance of 12 workable.
  for (int i = 0; i < 256; ++i) {
    p[i * 3 + 0] = uint8_t(100 + (i % 16) * 2);
    p[i * 3 + 1] = uint8_t(80 + (i / 16) * 2);
    p[i * 3 + 2] = 60;
  }
  const Pixmap back = loadBytes(saveBytes(img, "jpg"));
  // Has to stop the test on a mismatch, since the loop below indexes both buffers as three bytes
  // per pixel.
  ASSERT_EQ(back.format(), TextureFormat::RGB8);
  const auto* q = static_cast<const uint8_t*>(back.data());
  for (size_t i = 0; i < img.dataSize(); ++i) ASSERT_NEAR(q[i], p[i], 12) << i;
}

TEST(CommonCodec, SixteenBitImagesAreWrittenFromTheirHighBytes) {
  // The low byte is dropped, not rounded: 0x34FF gives 0x34, where rounding would give 0x35.
  const uint16_t wide[4] = {0x1280, 0x34FF, 0x5600, 0x7801};
  const Pixmap back      = loadBytes(saveBytes(pixmapOf(4, 1, TextureFormat::R16, wide), "tga"));
  EXPECT_EQ(back.format(), TextureFormat::R8);
  EXPECT_EQ(bytesOf(back), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));

  const uint16_t depth[2] = {0xAB00, 0xCD00};
  const Pixmap d          = loadBytes(saveBytes(pixmapOf(2, 1, TextureFormat::Depth16, depth), "tga"));
  EXPECT_EQ(bytesOf(d), (std::vector<uint8_t>{0xAB, 0xCD}));

  const uint16_t rgba[4] = {0x1000, 0x2000, 0x3000, 0x4000};
  const Pixmap c         = loadBytes(saveBytes(pixmapOf(1, 1, TextureFormat::RGBA16, rgba), "tga"));
  EXPECT_EQ(c.format(), TextureFormat::RGBA8);
  EXPECT_EQ(bytesOf(c), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
}

TEST(CommonCodec, FloatImageSavedAsPngIsRadiance) {
  // Radiance has no alpha, so the fourth float of each pixel disappears and f[5] is the blue of
  // the second pixel, 8.0. The tolerances allow for 8-bit mantissas under one shared exponent.
  const float px[8] = {1.0f, 0.5f, 0.25f, 1.0f, 2.0f, 4.0f, 8.0f, 1.0f};
  const auto out    = saveBytes(pixmapOf(2, 1, TextureFormat::RGBA32F, px), "png");
  const std::string head(out.begin(), out.begin() + 10);
  EXPECT_EQ(head, "#?RADIANCE");
  const Pixmap back = loadBytes(out);
  EXPECT_EQ(back.format(), TextureFormat::RGB32F);
  float f[6];
  std::memcpy(f, back.data(), sizeof(f));
  EXPECT_NEAR(f[0], 1.0f, 0.01f);
  EXPECT_NEAR(f[1], 0.5f, 0.01f);
  EXPECT_NEAR(f[5], 8.0f, 0.05f);
}

// Overwrites the code counts of the first Huffman table so that they add up to more than the 256
// symbols a table can hold, then hides the same damage behind different stream starts. In the last
// case the cut leaves nine counts of 32, which is 288 symbols and still too many.
TEST(CommonCodec, JpegHuffmanTableWithTooManySymbolsFails) {
  Pixmap img(8, 8, TextureFormat::RGB8);
  auto jpeg = saveBytes(img, "jpg");
  // Proves that the untouched file loads, so the errors below come from the edited counts.
  ASSERT_NO_THROW(loadBytes(jpeg));
  size_t dht = 0;
  // Starts behind the two-byte start-of-image marker, so 0 is free to mean that no table was
  // found.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
      dht = i;
      break;
    }
  ASSERT_NE(dht, 0u);
  // Segment length, table class and id, then the 16 code counts: 16 x 32 = 512 symbols.
  for (size_t i = 0; i < 16; ++i) jpeg[dht + 5 + i] = 32;
  expectSystemError([&] { loadBytes(jpeg); }, SystemErrc::UnableToLoadAsset);
  // The same behind fill bytes before the start of the image, which stb skips.
  std::vector<uint8_t> filled(3, 0xFF);
  filled.insert(filled.end(), jpeg.begin(), jpeg.end());
  expectSystemError([&] { loadBytes(filled); }, SystemErrc::UnableToLoadAsset);
  // The same behind the head of a PNG: libpng gives up after the header, and stb, which claimed
  // the stream by its PNG signature, reads on from there.
  // Signature and an IHDR chunk whose CRC is wrong.
  const uint8_t pngHead[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                             0,    0,   5,   0,   0,    0,    0,    3,    8, 6, 0, 0,  0,   0,   0,   0};
  std::vector<uint8_t> behindPng(std::begin(pngHead), std::end(pngHead));
  behindPng.insert(behindPng.end(), jpeg.begin(), jpeg.end());
  expectSystemError([&] { loadBytes(behindPng); }, SystemErrc::UnableToLoadAsset);
  // The same with the count list cut by the end of the file: stb reads the missing counts as 0.
  expectSystemError([&] { loadBytes(Kit::truncated(jpeg, dht + 5 + 9)); }, SystemErrc::UnableToLoadAsset);
}

TEST(CommonCodec, JpegEndingInPaddingBeforeItsFrameFails) {
  // Start of image, an empty APP0 segment, then padding up to the end: stb scans the padding
  // for the frame header until the stream says it has ended.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02};
  // The padding holds no 0xFF byte, so no marker can end the scan early. The APP0 length of 2
  // covers just the length field itself.
  jpeg.insert(jpeg.end(), 300, 0x00);
  expectSystemError([&] { loadBytes(jpeg); }, SystemErrc::UnableToLoadAsset);
}

TEST(CommonCodec, FloatsRadianceCannotHoldAreClampedOnSave) {
  // Negative numbers, NaN and minus infinity become 0, and plus infinity becomes a huge finite
  // value. The 0.5 is left unchecked: it shares its exponent with that huge red and is too small
  // to survive.
  const float px[6] = {-1.0f, NAN, 2.0f, INFINITY, 0.5f, -INFINITY};
  const Pixmap back = loadBytes(saveBytes(pixmapOf(2, 1, TextureFormat::RGB32F, px), "hdr"));
  float f[6];
  std::memcpy(f, back.data(), sizeof(f));
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_NEAR(f[2], 2.0f, 0.02f);
  EXPECT_GT(f[3], 1e37f);
  EXPECT_TRUE(std::isfinite(f[3]));
  EXPECT_EQ(f[5], 0.0f);
}

}  // namespace
