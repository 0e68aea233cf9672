/*
 * Exercises how Resources turns pictures, plain colours, pixmaps, animation names and font files
 * into textures and fonts. The tests that need files write them below _work/Data, call start, and
 * mount the folder before the first lookup. Caching is proved by comparing returned pointers and
 * addresses, and content by reading the pixels back. The tests of names, colour bytes and colour
 * order use no files and no device, as they call functions that depend on their arguments alone.
 */
#include "gamegpu.h"

#include <game_kit/logcapture.h>
#include <skarda_kit/fnt_writer.h>
#include <skarda_kit/ztex_writer.h>

#include <Vantor/formats/pixmap.h>
#include <skarda/errors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gamegpu::GameGpu;
using gamegpu::tga;
using skarda::TextureFormat;
using skarda_kit::Rgba;
using skarda_kit::ZtexWriter;

// Only level 0 is written, so a further mip seen on the loaded texture was made by the loader. px
// holds w * h pixels.
std::vector<std::byte> rgbaZtex(uint32_t w, uint32_t h, const std::vector<Rgba>& px) {
  return ZtexWriter(TextureFormat::R8G8B8A8, w, h)
      .level(0, skarda_kit::pack_pixels(TextureFormat::R8G8B8A8, px))
      .build();
}

using ResourcesTexture = GameGpu;

TEST_F(ResourcesTexture, CompiledNameFirstEachSpellingItsOwnEntry) {
  // FOO exists in both forms with different pixels: 1 to 8 can only come from the compiled file,
  // four nines only from the TGA.
  put("_work/Data/FOO-C.TEX", rgbaZtex(2, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
  put("_work/Data/FOO.TGA", tga(1, 1, {9, 9, 9, 9}));
  put("_work/Data/BAR-C.TEX", rgbaZtex(1, 1, {{1, 1, 1, 1}}));
  start();
  Resources::mountWork(folder.host() / "_work");

  EXPECT_EQ(Resources::loadTexture("", false), nullptr);
  const Vantor::Texture2d* lower = Resources::loadTexture("foo.tga", false);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(pixels(*lower), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Compiled pictures always get their mips; a 2 x 1 picture has two levels.
  EXPECT_EQ(lower->mipCount(), 2u);
  // The same pointer means the cache answered.
  EXPECT_EQ(Resources::loadTexture("foo.tga", false), lower);
  // The cache goes by the spelling it was asked for, while the file lookup ignores case. Hence
  // foo.tga and FOO.TGA are two textures with equal pixels, read from one file.
  const Vantor::Texture2d* upper = Resources::loadTexture("FOO.TGA", false);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(pixels(*upper), pixels(*lower));

  // Only TGA names have a compiled form.
  EXPECT_EQ(Resources::loadTexture("BAR.PNG", false), nullptr);
  // Asked twice so that a miss gives null on the repeated call as well.
  EXPECT_EQ(Resources::loadTexture("MISSING.TGA", false), nullptr);
  EXPECT_EQ(Resources::loadTexture("MISSING.TGA", false), nullptr);
}

TEST_F(ResourcesTexture, CompressedLevelsGoThroughTheCodecsWithTheirMips) {
  // Sixteen pixels fill the 4 x 4 picture, which is exactly one DXT1 block. The 2 x 2 and 1 x 1
  // levels still take a whole block each, so every level has to be compressed separately.
  const std::vector<Rgba> red(16, Rgba{255, 0, 0, 255});
  ZtexWriter w(TextureFormat::DXT1, 4, 4, 3);
  w.level(0, skarda_kit::compress_dxt(TextureFormat::DXT1, 4, 4, red));
  w.level(1, skarda_kit::compress_dxt(TextureFormat::DXT1, 2, 2, std::vector<Rgba>(4, Rgba{255, 0, 0, 255})));
  w.level(2, skarda_kit::compress_dxt(TextureFormat::DXT1, 1, 1, std::vector<Rgba>(1, Rgba{255, 0, 0, 255})));
  put("_work/Data/DXT-C.TEX", w.build());
  start();
  Resources::mountWork(folder.host() / "_work");

  const Vantor::Texture2d* t = Resources::loadTexture("DXT.TGA", false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->w(), 4);
  EXPECT_EQ(t->h(), 4);
  EXPECT_EQ(t->mipCount(), 3u);
}

TEST_F(ResourcesTexture, CompiledFilesTheReaderRejectsRaiseAndStayUncached) {
  put("_work/Data/BADSIG-C.TEX", ZtexWriter(TextureFormat::R8G8B8A8, 1, 1).signature("XTEX").build());
  put("_work/Data/NOCONV-C.TEX", ZtexWriter(TextureFormat::A1R5G5B5, 1, 1).build());
  // A readable TGA lies beside the rejected compiled file, so the throw also shows that the loader
  // does not fall back to the plain picture once a compiled one is found.
  put("_work/Data/NOCONV.TGA", tga(1, 1, {1, 1, 1, 1}));
  start();
  Resources::mountWork(folder.host() / "_work");
  for (const char* name : {"BADSIG.TGA", "NOCONV.TGA"}) {
    EXPECT_THROW(Resources::loadTexture(name, false), skarda::Error) << name;
    // Nothing was stored: the second call reads the file again.
    EXPECT_THROW(Resources::loadTexture(name, false), skarda::Error) << name;
  }
}

TEST_F(ResourcesTexture, MipsWhenForcedOrStoredCountedAtTheFirstLoad) {
  // 4 * 4 pixels of 4 channels make 64 bytes. A full chain for 4 x 4 has three levels: 4, 2 and 1.
  std::vector<uint8_t> px(4 * 4 * 4, 200);
  put("_work/Data/PLAIN.TGA", tga(4, 4, px));
  put("_work/Data/FORCED.TGA", tga(4, 4, px));
  put("_work/Data/BROKEN.TGA", "not a picture");
  start();
  Resources::mountWork(folder.host() / "_work");

  const Vantor::Texture2d* plain = Resources::loadTexture("PLAIN.TGA", false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->mipCount(), 1u);
  // The flag is not part of the cache key. The texture stored without mips comes back as it is,
  // and still has one level.
  EXPECT_EQ(Resources::loadTexture("PLAIN.TGA", true), plain);
  EXPECT_EQ(plain->mipCount(), 1u);
  const Vantor::Texture2d* forced = Resources::loadTexture("FORCED.TGA", true);
  ASSERT_NE(forced, nullptr);
  EXPECT_EQ(forced->mipCount(), 3u);

  // A plain picture that cannot be decoded is no exception, unlike a rejected compiled file: the
  // cached loader gives null and the uncached one an empty texture.
  EXPECT_EQ(Resources::loadTexture("BROKEN.TGA", false), nullptr);
  EXPECT_TRUE(Resources::loadTextureUncached("BROKEN.TGA", false).isEmpty());
  EXPECT_TRUE(Resources::loadTextureUncached("", false).isEmpty());
  // PLAIN.TGA is cached with one level by now. Three levels here show that the uncached loader
  // builds its own texture and follows the flag.
  const Vantor::Texture2d own = Resources::loadTextureUncached("PLAIN.TGA", true);
  EXPECT_EQ(own.mipCount(), 3u);
  EXPECT_EQ(pixels(own), pixels(*plain));
}

TEST(ResourcesTextureNames, VariantTagsExactlyAndOnlyBelow128Characters) {
  struct Case {
    std::string name;
    int iv, ic;
    std::string expected;
  };
  // The tag and extension are 7 characters, so the names are 127 and 128 long. With 12 for 0 the
  // first would grow to 128 and is cut back to 127, ending in "_V12.TG"; the second is returned
  // untouched.
  const std::string long127 = std::string(120, 'X') + "_V0.TGA";
  const std::string long128 = std::string(121, 'X') + "_V0.TGA";
  // Only the first _V0 and the first _C0 are replaced, in upper case and with the digit zero: _VO
  // with a letter O stays. Negative numbers keep their sign.
  const Case cases[]        = {
             {"HUM_BODY_NAKED_V0_C0.TGA", 2, 1, "HUM_BODY_NAKED_V2_C1.TGA"},
             {"HUM_BODY_NAKED.TGA", 2, 1, "HUM_BODY_NAKED.TGA"},
             {"A_V0_V0_C0_C0.TGA", 3, 4, "A_V3_V0_C4_C0.TGA"},
             {"a_v0_c0.tga", 3, 4, "a_v0_c0.tga"},
             {"A_VO_C0.TGA", 3, 4, "A_VO_C4.TGA"},
             {"A_V0.TGA", -7, 0, "A_V-7.TGA"},
             {long127, 12, 0, (std::string(120, 'X') + "_V12.TGA").substr(0, 127)},
             {long128, 12, 0, long128},
  };
  for (auto& c : cases) EXPECT_EQ(Resources::variantName(c.name, c.iv, c.ic), c.expected) << c.name;
}

// Upper-casing comes before the search, so _a0 counts as a tag too. Unlike variantName, which
// changes the first tag of a kind, this one changes them all.
TEST(ResourcesTextureNames, FrameNamesUpperCasedEveryTagReplaced) {
  EXPECT_EQ(Resources::frameName("fire_a0.tga", 3), "FIRE_A3.TGA");
  EXPECT_EQ(Resources::frameName("W_A0_a0", 12), "W_A12_A12");
  EXPECT_EQ(Resources::frameName("W_A0", 0), "W_A0");
}

TEST(ResourcesColour, BytesAreTheLowByteOfTheTruncatedValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float v;
    uint8_t expected;
  };
  // The value is scaled by 255, cut towards zero and reduced to its low byte, not clamped. So 0.5
  // gives 127.5 and then 127, 2 gives 510, which is 0x1FE and leaves 254, and -1/255 gives -1,
  // which leaves 255. Infinities, NaN and huge values give 0.
  const Case cases[] = {
      {1.f, 255}, {0.f, 0},  {0.5f, 127}, {2.f, 254}, {-1.f / 255.f, 255}, {-0.001f, 0},
      {inf, 0},   {-inf, 0}, {nan, 0},    {1e20f, 0}, {-1e20f, 0},
  };
  for (auto& c : cases) EXPECT_EQ(Resources::colorBytes(Vantor::Color(c.v, 0, 0, 0))[0], c.expected) << c.v;
}

// The first channel that differs decides, whatever follows it. Equal colours are not less than
// each other, which ordered standard containers require of a comparison.
TEST(ResourcesColour, OrderedByRedGreenBlueAlpha) {
  const Resources::Less less;
  EXPECT_TRUE(less({0, 9, 9, 9}, {1, 0, 0, 0}));
  EXPECT_TRUE(less({1, 0, 9, 9}, {1, 1, 0, 0}));
  EXPECT_TRUE(less({1, 1, 0, 9}, {1, 1, 1, 0}));
  EXPECT_TRUE(less({1, 1, 1, 0}, {1, 1, 1, 1}));
  EXPECT_FALSE(less({1, 1, 1, 1}, {1, 1, 1, 1}));
  EXPECT_FALSE(less({1, 0, 0, 0}, {0, 9, 9, 9}));
}

TEST_F(ResourcesTexture, ColourTexturesAndPixmaps) {
  start();
  // The colour whose bits are all zero stands for no texture.
  EXPECT_EQ(Resources::loadTexture(Vantor::Color(0, 0, 0, 0)), nullptr);
  const Vantor::Texture2d* red = Resources::loadTexture(Vantor::Color(1, 0, 0, 1));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->w(), 1);
  EXPECT_EQ(pixels(*red), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Resources::loadTexture(Vantor::Color(1, 0, 0, 1)), red);
  // A negative zero is not all bits zero.
  const Vantor::Texture2d* negZero = Resources::loadTexture(Vantor::Color(-0.f, 0, 0, 0));
  ASSERT_NE(negZero, nullptr);
  EXPECT_EQ(pixels(*negZero), (std::vector<uint8_t>{0, 0, 0, 0}));

  // An empty pixmap still gives a valid 1 x 1 texture, so callers need not treat it apart.
  const Vantor::Texture2d empty = Resources::loadTexturePm(Vantor::Pixmap());
  EXPECT_EQ(empty.w(), 1);
  EXPECT_EQ(empty.h(), 1);
  EXPECT_EQ(empty.format(), Vantor::TextureFormat::R8);
  Vantor::Pixmap pm(2, 2, Vantor::TextureFormat::RGBA8);
  std::memset(pm.data(), 7, pm.dataSize());
  const Vantor::Texture2d up = Resources::loadTexturePm(pm);
  // No flag asks for mips here: a 2 x 2 pixmap gets both its levels anyway.
  EXPECT_EQ(up.mipCount(), 2u);
  EXPECT_EQ(pixels(up), std::vector<uint8_t>(16, 7));
}

TEST_F(ResourcesTexture, AnimationFramesUntilTheFirstMissing) {
  put("_work/Data/A_A0.TGA", tga(1, 1, {1, 0, 0, 255}));
  put("_work/Data/A_A1.TGA", tga(1, 1, {2, 0, 0, 255}));
  put("_work/Data/B_A0.TGA", tga(1, 1, {3, 0, 0, 255}));
  put("_work/Data/B_A2.TGA", tga(1, 1, {4, 0, 0, 255}));
  put("_work/Data/AB.TGA", tga(1, 1, {5, 0, 0, 255}));
  start();
  Resources::mountWork(folder.host() / "_work");

  // The name is upper-cased and may lack its extension. Frames 0 and 1 are found, and the missing
  // A_A2.TGA ends the list.
  const auto two = Resources::loadTextureAnim("a_A0");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(pixels(*two[0])[0], 1);
  EXPECT_EQ(pixels(*two[1])[0], 2);
  // Frames come from the shared texture cache under their full upper-case names.
  EXPECT_EQ(two[0], Resources::loadTexture("A_A0.TGA", false));
  // B_A1.TGA is missing, so the search stops there and never reaches B_A2.TGA.
  EXPECT_EQ(Resources::loadTextureAnim("B_a0.tga").size(), 1u);
  // Without an _A0 tag there is no animation, even where the picture itself exists, as AB.TGA and
  // A_A1.TGA do.
  EXPECT_TRUE(Resources::loadTextureAnim("AB").empty());
  EXPECT_TRUE(Resources::loadTextureAnim("AB.TGA").empty());
  EXPECT_TRUE(Resources::loadTextureAnim("A_A1.TGA").empty());
  EXPECT_TRUE(Resources::loadTextureAnim(std::string(125, 'Q') + "_A0").empty());
}

std::vector<std::byte> glyphFile(uint32_t height) {
  return skarda_kit::FntWriter().height(height).glyph({8, 0, 0, 0.5f, 0.5f}).build();
}

TEST_F(ResourcesTexture, FontsByTypeAndScaleMissingOnesLoggedOnce) {
  put("_work/Data/MY_FONT_hi.fnt", glyphFile(20));
  put("_work/Data/MY_FONT_hi.tga", tga(1, 1, {1, 2, 3, 4}));
  put("_work/Data/MY_FONT.fnt", glyphFile(10));
  put("_work/Data/MY_FONT.tga", tga(1, 1, {5, 6, 7, 8}));
  put("_work/Data/BROKEN.fnt", skarda_kit::FntWriter().version_text("2\n").build());
  start();
  Resources::mountWork(folder.host() / "_work");
  // Capturing starts after the mount, so the lines counted below come from the font calls.
  game_kit::LogCapture log;

  // The pixel size is the file's height times the scale: 20 * 1.5 is 30 here, and 10 * 2 is 20
  // below.
  const VykFont& hi = Resources::font("MY_FONT.TGA", Resources::Hi, 1.5f);
  EXPECT_EQ(hi.pixelSize(), 30);
  ASSERT_NE(hi.texture(), nullptr);
  EXPECT_EQ(hi.texture(), Resources::loadTexture("MY_FONT_hi.tga", false));
  EXPECT_EQ(&Resources::font("MY_FONT.TGA", Resources::Hi, 1.5f), &hi);
  // The scale is part of a font's key, so these are two fonts, but they share one texture.
  const VykFont& one = Resources::font("MY_FONT.TGA", Resources::Normal, 1.f);
  const VykFont& two = Resources::font("MY_FONT.TGA", Resources::Normal, 2.f);
  EXPECT_NE(&one, &two);
  EXPECT_EQ(one.pixelSize(), 10);
  EXPECT_EQ(two.pixelSize(), 20);
  EXPECT_EQ(one.texture(), two.texture());

  struct TypeCase {
    Resources::FontType type;
    Vantor::Color tint;
  };
  const TypeCase types[] = {
      {Resources::Normal, {1, 1, 1, 1}},      {Resources::Hi, {1, 1, 1, 1}},
      {Resources::Disabled, {1, 1, 1, 0.6f}}, {Resources::Yellow, {1, 1, 0.1f, 1}},
      {Resources::Red, {1, 0, 0, 1}},
  };
  // Only Hi has files of its own. The other types use the plain font and differ in tint. The name
  // works without an extension too.
  for (auto& t : types) {
    const VykFont& f = Resources::font("MY_FONT", t.type, 1.f);
    EXPECT_EQ(f.tint(), t.tint) << int(t.type);
    EXPECT_EQ(f.texture(),
              Resources::loadTexture(t.type == Resources::Hi ? "MY_FONT_hi.tga" : "MY_FONT.tga", false));
  }
  EXPECT_TRUE(log.lines().empty());

  // A missing font is still an object that can be used, with size 0 and no texture.
  const VykFont& missing = Resources::font("GONE.TGA", Resources::Normal, 1.f);
  Resources::font("GONE.TGA", Resources::Normal, 1.f);
  EXPECT_EQ(missing.pixelSize(), 0);
  EXPECT_EQ(missing.texture(), nullptr);
  // An empty name, the dialog font and a call without a name all lead to the same default font,
  // even when another type is given.
  const VykFont& def = Resources::font(1.f);
  EXPECT_EQ(&Resources::font("", Resources::Red, 1.f), &def);
  EXPECT_EQ(&Resources::dialogFont(1.f), &def);
  EXPECT_EQ(&Resources::font(Resources::Normal, 1.f), &def);
  const VykFont& broken = Resources::font("BROKEN", Resources::Normal, 1.f);
  EXPECT_EQ(broken.pixelSize(), 0);

  const auto lines = log.lines();
  // One line for each font that failed, in the order of first use: GONE was asked for twice and
  // the default font four times.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "failed to open resource: GONE.fnt");
  EXPECT_EQ(lines[1].text, "failed to open resource: font_old_10_white.fnt");
  EXPECT_TRUE(lines[2].text.starts_with("unable to load font \"BROKEN.fnt\": ")) << lines[2].text;
}

}  // namespace
