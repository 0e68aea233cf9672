/*
 * Checks the pixel operations of a plane and the decoder's behaviour on files whose size fields do
 * not match their contents. The file tests build a valid stream, falsify one size field and read
 * through nextFrame. The result must be a plain error with a bounded packet buffer, or the same
 * pictures and samples as from the true file.
 */
#include <gtest/gtest.h>

#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>
#include <game_kit/bink/samplestreams.h>

using namespace BinkKit;

namespace {

TEST(BinkPlane, PixelOperations) {
  Bink::Frame::Plane p;
  p.resize(20, 10, 32, 16);
  // i * 7 modulo 256 gives 256 different values in a row, so a wrong row or column shows.
  for (uint32_t i = 0; i < p.dat.size(); ++i) p.dat[i] = uint8_t(i * 7);
  uint8_t out[64];
  p.getPixels8x8(24, 8, out);  // the bottom-right corner of the buffer, margins included
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], uint8_t(((8 + i / 8) * 32 + 24 + i % 8) * 7));
  p.getPixels8x8(3, 5, out);
  EXPECT_EQ(out[9], p.at(4, 6));

  uint8_t in[64];
  for (int i = 0; i < 64; ++i) in[i] = uint8_t(100 + i);
  // The column counts in blocks of 8, so the block starts at x = 8, and each input pixel becomes 2
  // x 2: (23, 15) gets 100 + 7 * 8 + 7 = 163.
  p.putScaledBlock(1, 0, in);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 8; x < 24; ++x) ASSERT_EQ(p.at(x, y), 100 + (y / 2) * 8 + (x - 8) / 2);
  EXPECT_EQ(p.at(7, 0), uint8_t(7 * 7));

  p.fill(77);
  EXPECT_TRUE(std::all_of(p.dat.begin(), p.dat.end(), [](uint8_t b) { return b == 77; }));
}

TEST(BinkHardening, LyingSizesEndInTheSourcesErrorWithoutHugeBuffers) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::string message;
  };
  const size_t idx   = indexOffset(1);
  // The last frame runs to the file size, so the raised field makes it claim almost 4 GiB. In the
  // second case 0xFFFFFFFE plus the four bytes of the size field is 2 in 32 bits, small enough to
  // pass a wrapped comparison.
  const Case cases[] = {
      {"file size field near 4 GiB", [](auto& b) { putU32(b, 4, 0xFFFFFF00u); },
       "memory source: read past end"},
      {"audio size that wraps in 32 bits", [idx](auto& b) { putU32(b, getU32(b, idx) & ~1u, 0xFFFFFFFEu); },
       "audio size in header (4294967294) > size of packet left ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileLayout layout;
    layout.tracks = {{22050, 0}};
    FrameLayout f;
    f.audio = {{}};
    SectionLayout s;
    s.y = uniformRows(lumaGeometry(16, 16), fillBlock(1));
    s.u = s.v = uniformRows(chromaGeometry(16, 16), fillBlock(2));
    f.video   = writeVideoSection(16, 16, false, s);
    layout.frames.push_back(f);
    auto bytes = writeFile(layout);
    c.patch(bytes);
    OpenVideo v(bytes);
    try {
      v.video.nextFrame();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
    EXPECT_LE(v.video.packet.capacity(), size_t(8) << 20);
  }
}

}  // namespace

namespace {

// The packet buffer grows as sections outgrow it: a header that understates the largest frame
// makes it move while frames are read, and every section must still be decoded from where it
// was read to.
TEST(BinkHardening, AnUnderstatedLargestFrameDecodesLikeTheTrueOne) {
  StreamOptions o;
  o.width  = 48;
  o.height = 32;
  o.frames = 4;
  o.audio  = true;
  o.seed   = 21;
  FileLayout layout = sampleStream(o);
  OpenVideo truth(layout);
  // A buffer sized from this field is outgrown by the first frame. Both videos come from the same
  // layout otherwise.
  layout.largestFrame = 1;
  OpenVideo understated(layout);
  for (int f = 0; f < o.frames; ++f) {
    SCOPED_TRACE(f);
    const Bink::Frame& want = truth.video.nextFrame();
    const Bink::Frame& got  = understated.video.nextFrame();
    for (int p = 0; p < 3; ++p) EXPECT_EQ(got.plane(p).dat, want.plane(p).dat) << "plane " << p;
    for (size_t t = 0; t < truth.video.audioCount(); ++t) EXPECT_EQ(got.audio(t), want.audio(t)) << "track " << t;
  }
}

}  // namespace
