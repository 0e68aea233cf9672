/*
 * Checks how images pass through Serialize. A small synthetic gradient is written into a "preview"
 * entry and read back, then compared exactly for the default PNG form and within a tolerance for
 * the JPEG thumbnail. Further tests cover data that cannot be decoded and a value stored directly
 * behind an image.
 */
#include <game/savelayout.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Red grows with x in steps of 16 up to 240 and green with y in steps of 32 up to 224, so nothing
// wraps, and swapped axes or channels show up in a comparison.
Vantor::Pixmap gradient() {
  Vantor::Pixmap p(16, 8, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(p.data());
  for (uint32_t y = 0; y < p.h(); ++y)
    for (uint32_t x = 0; x < p.w(); ++x) {
      uint8_t* q = px + 4 * (y * p.w() + x);
      q[0]       = uint8_t(x * 16);
      q[1]       = uint8_t(y * 32);
      q[2]       = 128;
      q[3]       = 255;
    }
  return p;
}

// Writes the image alone in "preview", then reads it back.
Vantor::Pixmap roundTrip(const std::function<void(Serialize&)>& write,
                         std::vector<uint8_t>* stored = nullptr) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("preview");
    write(s);
  });
  // Runs the callback a second time to get the bare entry bytes, so it has to produce the same
  // output on each call.
  if (stored != nullptr) *stored = SavesKit::encoded(write);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  EXPECT_TRUE(fin.setEntry("preview"));
  Vantor::Pixmap p;
  fin.read(p);
  return p;
}

TEST(SerializeImage, PngWithoutFormatNameIsExact) {
  const Vantor::Pixmap src = gradient();
  std::vector<uint8_t> stored;
  const Vantor::Pixmap back = roundTrip([&](Serialize& s) { s.write(src); }, &stored);
  ASSERT_GE(stored.size(), 8u);
  EXPECT_EQ(std::memcmp(stored.data(), "\x89PNG", 4), 0) << "the encoded bytes, no length before them";
  ASSERT_EQ(back.w(), src.w());
  ASSERT_EQ(back.h(), src.h());
  ASSERT_EQ(back.format(), Vantor::TextureFormat::RGBA8);
  EXPECT_EQ(std::memcmp(back.data(), src.data(), src.dataSize()), 0);
}

TEST(SerializeImage, ThumbnailIsJpegWithinATolerance) {
  const Vantor::Pixmap src = gradient();
  std::vector<uint8_t> stored;
  const Vantor::Pixmap back =
      roundTrip([&](Serialize& s) { s.write(Serialize::ImageAs(src, SaveLayout::previewFormat)); }, &stored);
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[0], 0xFF);
  EXPECT_EQ(stored[1], 0xD8);
  ASSERT_EQ(back.w(), src.w());
  ASSERT_EQ(back.h(), src.h());
  // JPEG has no alpha, so the decoded image may have a different pixel size from the RGBA source.
  // Its own bpp serves as the stride, and only the three colour channels are compared.
  const size_t bpp = back.bpp();
  const auto* a    = static_cast<const uint8_t*>(src.data());
  const auto* b    = static_cast<const uint8_t*>(back.data());
  int worst        = 0;
  for (size_t i = 0; i < size_t(src.w()) * src.h(); ++i)
    for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[4 * i + c]) - int(b[bpp * i + c])));
  EXPECT_LE(worst, 48);
}

TEST(SerializeImage, EmptyOrBrokenImageFails) {
  // The first case is an entry without bytes. The second has a valid PNG signature and then
  // garbage; its length of 16 is 8 signature bytes, 7 characters and the literal's terminating
  // zero.
  for (const std::string& bytes : {std::string(), std::string("\x89PNG\r\n\x1a\n broken", 16)}) {
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("preview");
      s.writeBytes(bytes.data(), bytes.size());
    });
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("preview");
    Vantor::Pixmap p;
    EXPECT_THROW(fin.read(p), std::runtime_error) << bytes.size();
  }
}

}  // namespace

namespace {

// No length is stored before an image, so the reader has to advance by what the decoder used. If
// it stopped short or ran on, the four bytes behind the image would not read as 0xC0FFEE.
TEST(SerializeImage, ReadingAdvancesByTheBytesTheDecoderConsumed) {
  const Vantor::Pixmap src = gradient();
  const auto zip           = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("preview");
    s.write(src, uint32_t(0xC0FFEE));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry("preview"));
  Vantor::Pixmap p;
  uint32_t after = 0;
  fin.read(p, after);
  EXPECT_EQ(p.w(), src.w());
  EXPECT_EQ(after, 0xC0FFEEu);
}

}  // namespace
