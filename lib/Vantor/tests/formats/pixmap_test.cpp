/*
 * Tests the image container itself: size rules per format, construction, copies, moves, and
 * loading and saving by path or stream. Expected sizes are written out as numbers and not computed
 * by the code under test. Tests of copying use a five-level DXT1 chain from mipChain, since a copy
 * that kept the first level alone would pass with a simpler image. Path tests work in a temporary
 * directory and judge a saved file by its leading bytes, not by its name.
 */
#include "imagetesthelpers.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>
#include <vantor_kit/ddswriter.h>
#include <vantor_kit/dxtblocks.h>

#include <gtest/gtest.h>

#include <new>

using namespace Vantor;
using namespace ImageTest;

namespace {

// Expected sizes for one numeric TextureFormat value. Block formats have a blockSize but a bpp of
// 0, and values that name no usable format have 0 throughout.
struct SizeRule {
  int value;
  size_t blockSize;
  size_t bpp;
  int components;
  bool blocks;  // 4 x 4 blocks
};

// Runs through the values 0 to 27 without a gap, then 200 and 255, so a new format or a changed
// order shows up here. From 26 on, the answers must be zeros and not a read past some table.
TEST(PixmapSizeRules, EveryFormatAndTheValuesPastTheEnd) {
  const SizeRule rules[] = {
      {0, 0, 0, 0, false},    {1, 1, 1, 1, false},   {2, 2, 2, 2, false},  {3, 3, 3, 3, false},
      {4, 4, 4, 4, false},    {5, 2, 2, 1, false},   {6, 4, 4, 2, false},  {7, 6, 6, 3, false},
      {8, 8, 8, 4, false},    {9, 4, 4, 1, false},   {10, 8, 8, 2, false}, {11, 12, 12, 3, false},
      {12, 16, 16, 4, false}, {13, 4, 4, 1, false},  {14, 8, 8, 2, false}, {15, 12, 12, 3, false},
      {16, 16, 16, 4, false}, {17, 2, 2, 1, false},  {18, 4, 4, 1, false}, {19, 4, 4, 2, false},
      {20, 4, 4, 1, false},   {21, 8, 0, 3, true},   {22, 16, 0, 4, true}, {23, 16, 0, 4, true},
      {24, 4, 4, 3, false},   {25, 8, 8, 4, false},  {26, 0, 0, 0, false}, {27, 0, 0, 0, false},
      {200, 0, 0, 0, false},  {255, 0, 0, 0, false},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.value);
    const auto frm = TextureFormat(r.value);
    EXPECT_EQ(Pixmap::blockSizeForFormat(frm), r.blockSize);
    EXPECT_EQ(Pixmap::bppForFormat(frm), r.bpp);
    EXPECT_EQ(Pixmap::componentCount(frm), r.components);
    // Partial blocks count as whole ones: 5 x 3 pixels need 2 x 1 blocks. In the other formats a
    // block is a single pixel, so the count equals the image size.
    const Size expected = r.blockSize == 0 ? Size(0, 0) : r.blocks ? Size(2, 1) : Size(5, 3);
    EXPECT_EQ(Pixmap::blockCount(frm, 5, 3), expected);
  }
  // Sizes that divide evenly must not gain an extra block: 4 x 8 is exactly 1 x 2.
  EXPECT_EQ(Pixmap::blockCount(TextureFormat::DXT1, 4, 8), Size(1, 2));
  EXPECT_EQ(Pixmap::blockCount(TextureFormat::DXT5, 1, 1), Size(1, 1));
}

TEST(Pixmap, DefaultIsTheEmptyImage) {
  const Pixmap p;
  EXPECT_EQ(p.w(), 0u);
  EXPECT_EQ(p.h(), 0u);
  EXPECT_EQ(p.format(), TextureFormat::RGB8);
  // Even the empty image reports one level, so a level count of 1 does not prove that there are
  // pixels.
  EXPECT_EQ(p.mipCount(), 1u);
  EXPECT_EQ(p.dataSize(), 0u);
  EXPECT_TRUE(p.isEmpty());
  EXPECT_EQ(p.data(), nullptr);
}

TEST(Pixmap, SizeConstructorZeroFillsOneLevel) {
  // For 5 x 3 pixels: DXT1 has 2 blocks of 8 bytes, DXT5 2 blocks of 16, RGB8 15 pixels of 3 = 45
  // and RGBA32F 15 of 16 = 240. The 45 shows that rows are not padded.
  const struct {
    TextureFormat frm;
    size_t bytes;
    uint32_t bpp;
  } cases[] = {
      {TextureFormat::DXT1, 16, 0},
      {TextureFormat::RGB8, 45, 3},
      {TextureFormat::DXT5, 32, 0},
      {TextureFormat::RGBA32F, 240, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.frm));
    const Pixmap p(5, 3, c.frm);
    EXPECT_EQ(p.dataSize(), c.bytes);
    EXPECT_EQ(p.bpp(), c.bpp);
    EXPECT_EQ(p.mipCount(), 1u);
    EXPECT_FALSE(p.isEmpty());
    EXPECT_EQ(bytesOf(p), std::vector<uint8_t>(c.bytes, 0));
  }
  EXPECT_EQ(Pixmap::componentCount(Pixmap(5, 3, TextureFormat::DXT5).format()), 4);
}

TEST(Pixmap, SizeThatCannotBeRepresentedThrowsBadAlloc) {
  // Nearly 2^68 bytes, more than size_t can count. The size calculation has to notice this instead
  // of allocating a wrapped amount.
  EXPECT_THROW(Pixmap(0xFFFFFFFFu, 0xFFFFFFFFu, TextureFormat::RGBA32F), std::bad_alloc);
}

Pixmap mipChain() {
  // 16 x 16 DXT1 with 5 levels: 128 + 32 + 8 + 8 + 8 bytes, each level a different colour.
  Kit::DdsFile dds;
  dds.width = dds.height  = 16;
  dds.mipCount            = 5;
  const uint8_t shades[5] = {10, 60, 110, 160, 210};
  // Levels of 16, 8, 4, 2 and 1 pixels a side. The last two are smaller than a block but still
  // take a whole one.
  const size_t blocks[5]  = {16, 4, 1, 1, 1};
  for (int level = 0; level < 5; ++level)
    for (size_t b = 0; b < blocks[level]; ++b) {
      const auto block = Kit::dxtSolidColor(shades[level], 0, 0);
      dds.levels.insert(dds.levels.end(), block.begin(), block.end());
    }
  return loadBytes(dds.bytes());
}

TEST(Pixmap, DdsMipChainSizes) {
  const Pixmap p = mipChain();
  EXPECT_EQ(p.dataSize(), 184u);
  EXPECT_EQ(p.mipCount(), 5u);
  EXPECT_EQ(p.format(), TextureFormat::DXT1);
}

TEST(Pixmap, CopiesAreDeepAndKeepEveryLevel) {
  Pixmap src = mipChain();
  const Pixmap copy(src);
  EXPECT_EQ(copy.mipCount(), 5u);
  EXPECT_EQ(bytesOf(copy), bytesOf(src));
  EXPECT_NE(copy.data(), src.data());

  Pixmap assigned(2, 2, TextureFormat::R8);
  assigned = src;
  // Changes the source after both copies were made; flipping all bits of a byte is sure to alter
  // it. A copy that shared its pixels would change along with it.
  static_cast<uint8_t*>(src.data())[0] ^= 0xFF;
  EXPECT_EQ(assigned.mipCount(), 5u);
  EXPECT_NE(bytesOf(assigned), bytesOf(src));
  EXPECT_EQ(bytesOf(assigned), bytesOf(copy));

  const Pixmap& self = assigned;
  // Self-assignment must not release the pixels before they have been copied.
  assigned           = self;
  EXPECT_EQ(bytesOf(assigned), bytesOf(copy));
}

TEST(Pixmap, CopiesOfTheEmptyImage) {
  const Pixmap empty;
  const Pixmap copy(empty);
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_EQ(copy.dataSize(), 0u);
  EXPECT_EQ(copy.format(), TextureFormat::RGB8);

  // Starts out with pixels and another format, so the checks show that assigning the empty image
  // releases the data and resets the format to RGB8.
  Pixmap target(3, 3, TextureFormat::RGBA8);
  target = empty;
  EXPECT_TRUE(target.isEmpty());
  EXPECT_EQ(target.data(), nullptr);
  EXPECT_EQ(target.format(), TextureFormat::RGB8);
}

TEST(Pixmap, MovesHandOverThePixelsWithoutCopying) {
  Pixmap src(4, 4, TextureFormat::RGBA8);
  // The same address after two moves proves that the pixels were handed over and not copied.
  const void* pixels = src.data();
  Pixmap moved(std::move(src));
  EXPECT_EQ(moved.data(), pixels);

  Pixmap target(1, 1, TextureFormat::R8);
  target = std::move(moved);
  EXPECT_EQ(target.data(), pixels);
  EXPECT_EQ(target.w(), 4u);

  // A moved-from pixmap can be assigned again.
  moved = Pixmap(2, 2, TextureFormat::R8);
  EXPECT_EQ(moved.dataSize(), 4u);
  // Copies into src, which has been empty-handed since the first move, so assignment has to work
  // by copy as well as by move.
  src = target;
  EXPECT_EQ(bytesOf(src), bytesOf(target));
}

TEST(Pixmap, PathConstructorsDecodeTheFile) {
  TempDir dir;
  const std::string path = dir.file("img.png");
  // PNG is lossless, so the bytes can be compared exactly after the trip through the file.
  const uint8_t px[]     = {1, 2, 3, 4, 5, 6, 7, 8};
  pixmapOf(2, 1, TextureFormat::RGBA8, px).save(path.c_str());

  // Widens byte by byte, which gives correct UTF-16 as long as the path is plain ASCII.
  const std::u16string wide(path.begin(), path.end());
  const Pixmap loaded[] = {Pixmap(path.c_str()), Pixmap(std::string_view(path)), Pixmap(wide.c_str()),
                           Pixmap(std::u16string_view(wide))};
  for (const auto& p : loaded) {
    EXPECT_EQ(p.format(), TextureFormat::RGBA8);
    EXPECT_EQ(bytesOf(p), std::vector<uint8_t>(px, px + 8));
  }
}

TEST(Pixmap, MissingFileFailsToOpen) {
  TempDir dir;
  const std::string path = dir.file("absent.png");
  const std::u16string wide(path.begin(), path.end());
  expectSystemError([&] { Pixmap p(path.c_str()); }, SystemErrc::UnableToOpenFile);
  // The braces matter: with parentheses this line would declare a function named p, nothing would
  // be opened and no error would come.
  expectSystemError([&] { Pixmap p{std::string_view(path)}; }, SystemErrc::UnableToOpenFile);
  expectSystemError([&] { Pixmap p(wide.c_str()); }, SystemErrc::UnableToOpenFile);
  expectSystemError([&] { Pixmap p{std::u16string_view(wide)}; }, SystemErrc::UnableToOpenFile);
}

bool isPng(const std::vector<uint8_t>& b) {
  // Compares the first 4 of the signature's 8 bytes. The size check comes first to keep memcmp
  // inside the buffer.
  return b.size() > 8 && std::memcmp(b.data(), "\x89PNG", 4) == 0;
}
bool isJpeg(const std::vector<uint8_t>& b) {
  return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8;
}
bool isBmp(const std::vector<uint8_t>& b) {
  return b.size() > 2 && b[0] == 'B' && b[1] == 'M';
}

TEST(Pixmap, SaveToPathChoosesTheExtension) {
  TempDir dir;
  // A directory with a dot in its name, for the case where the last dot of the path does not
  // belong to the file name.
  dir.mkdir("folder.d");
  const uint8_t px[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const Pixmap img     = pixmapOf(2, 2, TextureFormat::RGB8, px);
  const struct {
    const char* name;
    const char* ext;
    // Recognises the format from the file's contents, since several cases expect contents that do
    // not match the name.
    bool (*check)(const std::vector<uint8_t>&);
  } cases[] = {
      {"a.PNG", nullptr, isPng},       // lower-cased
      {"b.jpg", nullptr, isJpeg},      // from the path
      {"c.png", "bmp", isBmp},         // an explicit extension wins
      {"d.bmp", "", isPng},            // an empty one counts as none
      {"e.", nullptr, isPng},          // a final dot gives none
      {"noext", nullptr, isPng},       // no dot at all
      {"folder.d/f", nullptr, isPng},  // "d/f" is claimed by nobody: the extension-free pass
      {"g.unknown", nullptr, isPng},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    img.save(path.c_str(), c.ext);
    EXPECT_TRUE(c.check(readFile(path)));
  }
}

TEST(Pixmap, FailedSaveLeavesAnExistingFileAlone) {
  TempDir dir;
  const std::string path            = dir.file("keep.png");
  const std::vector<uint8_t> before = {'o', 'l', 'd'};
  // The old contents are a marker: if save opened the file for writing before a codec had accepted
  // the image, they would be gone.
  writeFile(path, before);
  expectSystemError([&] { Pixmap(8, 8, TextureFormat::DXT1).save(path.c_str()); },
                    SystemErrc::UnableToSaveAsset);
  expectSystemError([&] { Pixmap(8, 8, TextureFormat::RGBA32U).save(path.c_str(), "png"); },
                    SystemErrc::UnableToSaveAsset);
  EXPECT_EQ(readFile(path), before);
  // Makes sure the file is absent beforehand, so the check after the failed save tells whether
  // save created it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.png")));
  expectSystemError([&] { Pixmap(8, 8, TextureFormat::DXT1).save(dir.file("never.png").c_str()); },
                    SystemErrc::UnableToSaveAsset);
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.png")));
}

TEST(Pixmap, SaveToStreamHandsTheExtensionOnUnchanged) {
  const uint8_t px[4] = {1, 2, 3, 4};
  const Pixmap img    = pixmapOf(1, 1, TextureFormat::RGBA8, px);
  // A path's extension is lower-cased before use, but here the capitals reach the codecs as given,
  // so matching them regardless of case is the codecs' task.
  EXPECT_TRUE(isBmp(saveBytes(img, "BMP")));
  EXPECT_TRUE(isPng(saveBytes(img, nullptr)));
}

}  // namespace
