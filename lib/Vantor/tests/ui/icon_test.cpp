/*
 * Checks how an Icon derives, stores and picks its sprites. Pixmaps made of literal bytes pass
 * through a TextureAtlas into an Icon, and the sprites that come out are judged by their size, by
 * their place in the atlas or by the bytes read back from its page. Colour pixmaps get a separate
 * grey sprite for the disabled state, while R8 and DXT1 ones use one place for both states.
 * Sprites set by hand are kept by state and size.
 */
#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/icon.h>
#include <vantor_kit/dxtblocks.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Vantor;

namespace {

// The RGBA8 bytes of pixel (x, y) of a sprite, read from its atlas page.
std::array<std::uint8_t, 4> pagePixel(const Sprite& s, int x, int y) {
  const Pixmap& page = s.pageImage();
  const Rect r       = s.pageRect();
  const auto* p      = static_cast<const std::uint8_t*>(page.data()) +
                  (std::size_t(r.y + y) * std::size_t(r.w) + std::size_t(r.x + x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The bytes must be the whole image in the layout of the format, as the copy takes its length from
// the vector: 9 bytes for a 3 x 1 RGB8 image.
Pixmap pixmap(std::uint32_t w, std::uint32_t h, TextureFormat f, const std::vector<std::uint8_t>& bytes) {
  Pixmap pm(w, h, f);
  std::memcpy(pm.data(), bytes.data(), bytes.size());
  return pm;
}

using Px = std::array<std::uint8_t, 4>;

TEST(Icon, DisabledSpriteIsAGreyCopyOfColourImages) {
  TextureAtlas atlas;
  // Luma truncated, not rounded: 90.837 gives 90, 1.815 gives 1.
  const Pixmap rgb = pixmap(3, 1, TextureFormat::RGB8, {10, 20, 30, 255, 0, 128, 1, 2, 3});
  const Icon a(rgb, atlas);
  const Sprite& n = a.sprite(3, 1, Icon::ST_Normal);
  const Sprite& d = a.sprite(3, 1, Icon::ST_Disabled);
  ASSERT_EQ(n.size(), Size(3, 1));
  ASSERT_EQ(d.size(), Size(3, 1));
  EXPECT_NE(n.pageRect(), d.pageRect());
  EXPECT_EQ(pagePixel(n, 0, 0), (Px{10, 20, 30, 255}));
  EXPECT_EQ(pagePixel(n, 1, 0), (Px{255, 0, 128, 255}));
  // The luma is 0.299 * 10 + 0.587 * 20 + 0.114 * 30 = 18.15, cut to 18. RGB8 carries no alpha, so
  // 255 is filled in.
  EXPECT_EQ(pagePixel(d, 0, 0), (Px{18, 18, 18, 255}));
  EXPECT_EQ(pagePixel(d, 1, 0), (Px{90, 90, 90, 255}));
  EXPECT_EQ(pagePixel(d, 2, 0), (Px{1, 1, 1, 255}));

  const Pixmap rgba = pixmap(1, 2, TextureFormat::RGBA8, {255, 255, 255, 7, 1, 2, 3, 200});
  const Icon b(rgba, atlas);
  const Sprite& bd = b.sprite(1, 2, Icon::ST_Disabled);
  EXPECT_EQ(pagePixel(bd, 0, 0), (Px{255, 255, 255, 7}));  // alpha kept
  EXPECT_EQ(pagePixel(bd, 0, 1), (Px{1, 1, 1, 200}));
  EXPECT_EQ(pagePixel(b.sprite(1, 2, Icon::ST_Normal), 0, 1), (Px{1, 2, 3, 200}));
}

TEST(Icon, OtherFormatsShareOneSpriteInBothStates) {
  TextureAtlas atlas;
  const Pixmap r8  = pixmap(2, 2, TextureFormat::R8, {1, 2, 3, 4});
  const auto block = Vantor::Kit::dxtSolidColor(200, 100, 50);
  const Pixmap dxt = pixmap(4, 4, TextureFormat::DXT1, std::vector<std::uint8_t>(block.begin(), block.end()));
  for (const Pixmap* pm : {&r8, &dxt}) {
    const Icon i(*pm, atlas);
    const Sprite& n = i.sprite(int(pm->w()), int(pm->h()), Icon::ST_Normal);
    const Sprite& d = i.sprite(int(pm->w()), int(pm->h()), Icon::ST_Disabled);
    EXPECT_EQ(n.size(), Size(int(pm->w()), int(pm->h())));
    // Page and rectangle together name a place in the atlas, so both must agree to show that no
    // second copy was made.
    EXPECT_EQ(n.pageId(), d.pageId());
    EXPECT_EQ(n.pageRect(), d.pageRect());
  }
}

TEST(Icon, SetKeepsOneSpritePerSizeAndChoosesTheLargestThatFits) {
  TextureAtlas atlas;
  const std::vector<std::uint8_t> px(64 * 64, 9);
  const auto load = [&](int w, int h) {
    return atlas.load(px.data(), std::uint32_t(w), std::uint32_t(h), TextureFormat::R8);
  };

  Icon icon;
  EXPECT_TRUE(icon.sprite(10, 10, Icon::ST_Normal).isEmpty());
  const Sprite first = load(16, 16);
  icon.set(Icon::ST_Normal, first);
  for (auto [w, h] : {std::pair{32, 32}, {24, 48}, {8, 8}, {32, 16}}) icon.set(Icon::ST_Normal, load(w, h));
  // A second 8 x 8 replaces the first of that size, a second 16 x 16 the first stored one.
  const Sprite eight = load(8, 8);
  icon.set(Icon::ST_Normal, eight);
  const Sprite sixteen = load(16, 16);
  icon.set(Icon::ST_Normal, sixteen);

  struct Case {
    int w, h;
    Size got;
  };
  // For 31 x 100 the sprites 32 wide are out, and 24 x 48 wins over 16 x 16 and 8 x 8. For 4 x 4
  // nothing fits, so the first stored place answers with 16 x 16. For 100 x 100 everything fits
  // and 32 x 32 is expected, although 24 x 48 has more pixels (1152 against 1024): largest does
  // not mean largest area.
  const Case cases[] = {
      {16, 16, {16, 16}}, {32, 32, {32, 32}}, {32, 20, {32, 16}},   {31, 100, {24, 48}},
      {10, 10, {8, 8}},   {4, 4, {16, 16}},   {100, 100, {32, 32}}, {20, 1000, {16, 16}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(icon.sprite(k.w, k.h, Icon::ST_Normal).size(), k.got) << k.w << "x" << k.h;
  // Old and new sprite have the same size, so only the rectangle shows that the later load is the
  // one kept.
  EXPECT_EQ(icon.sprite(10, 10, Icon::ST_Normal).pageRect(), eight.pageRect());
  EXPECT_EQ(icon.sprite(16, 16, Icon::ST_Normal).pageRect(), sixteen.pageRect());
  EXPECT_EQ(icon.sprite(4, 4, Icon::ST_Normal).pageRect(), sixteen.pageRect());
  EXPECT_NE(sixteen.pageRect(), first.pageRect());
  // The other state is apart.
  EXPECT_TRUE(icon.sprite(16, 16, Icon::ST_Disabled).isEmpty());

  // Copies share the places in the atlas.
  const Icon copy = icon;
  EXPECT_EQ(copy.sprite(24, 48, Icon::ST_Normal).pageRect(), icon.sprite(24, 48, Icon::ST_Normal).pageRect());
  EXPECT_EQ(copy.sprite(24, 48, Icon::ST_Normal).pageId(), icon.sprite(24, 48, Icon::ST_Normal).pageId());

  // An empty first sprite is replaced by whatever comes.
  Icon late;
  late.set(Icon::ST_Disabled, Sprite());
  late.set(Icon::ST_Disabled, load(5, 5));
  // Nothing fits into 1 x 1, so the first stored sprite answers; the result would be empty if the
  // empty sprite still held that place.
  EXPECT_EQ(late.sprite(1, 1, Icon::ST_Disabled).size(), Size(5, 5));
}

}  // namespace
