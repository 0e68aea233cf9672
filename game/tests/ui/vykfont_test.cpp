/*
 * Checks how VykFont measures, wraps and draws text, using glyph tables built in memory and a fake
 * texture. A Scene records the vertices a painter emits and turns them back into pixel rectangles,
 * so layouts compare as short strings. The box cases run drawing and measuring on the same texts,
 * because the wrapped size and line count have to agree with what is drawn.
 */
#include "utils/vykfont.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda/errors.h>
#include <skarda/font.h>
#include <skarda/stream.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/gpufakes.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

constexpr int kTarget = 1000;

Texture2d fakeTexture(int w, int h) {
  return Texture2d(AbstractGraphicsApi::PTexture(new vantor_kit::FakeTexture(nullptr, 1, NonUniqResId(0))), w,
                   h, 1, TextureFormat::RGBA8);
}

// 128 glyphs of height 10: 'a' 8, 'b' 6, 'W' 30, space 4, tab 3, CR 2, line break 5, NUL 1; the rest
// are zero wide. Codes from 128 up are not in the table.
skarda::Font table(uint32_t height = 10) {
  std::vector<skarda::FontGlyph> g(128);
  g['a'].width  = 8;
  g['a'].uv     = {skarda::Vec2{0.25f, 0.5f}, skarda::Vec2{0.375f, 0.75f}};
  g['b'].width  = 6;
  g['W'].width  = 30;
  g[' '].width  = 4;
  g['\t'].width = 3;
  g['\r'].width = 2;
  g['\n'].width = 5;
  g[0].width    = 1;
  return skarda::Font("TEST", height, std::move(g));
}

// The member order matters: the event refers to the device and atlas, and the painter to the
// event, so each must be constructed after what it uses.
struct Scene {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e{dev, atlas, uint32_t(kTarget), uint32_t(kTarget)};
  Painter p{e, Painter::Preserve};

  // Every filled rectangle as "x,top,width", in target pixels, in drawing order.
  std::string rects() const {
    std::string out;
    const auto px = [](float v) { return int(std::lround((v + 1.f) * kTarget / 2.f)); };
    // Six vertices a rectangle, of which 0 and 2 are opposite corners.
    for (size_t i = 0; i + 5 < dev.points.size(); i += 6) {
      const auto& a = dev.points[i];
      const auto& b = dev.points[i + 2];
      if (!out.empty()) out += ' ';
      out +=
          std::to_string(px(a.x)) + "," + std::to_string(px(a.y)) + "," + std::to_string(px(b.x) - px(a.x));
    }
    return out;
  }
};

TEST(VykFont, EmptyFontMeasuresTenAndDrawsNothing) {
  const VykFont f;
  EXPECT_EQ(f.pixelSize(), 0);
  EXPECT_EQ(f.fontScale(), 0.f);
  EXPECT_EQ(f.glyphs().height, 16u);
  EXPECT_TRUE(f.glyphs().glyphs.empty());
  EXPECT_EQ(f.texture(), nullptr);
  // Without a glyph table each character counts as 10 wide, so two give 20, while the height
  // follows the pixel size of 0.
  EXPECT_EQ(f.textSize("ab"), Size(20, 0));
  EXPECT_EQ(f.lineCount(100, "ab"), 0);
  Scene s;
  f.drawText(s.p, 10, 10, "ab");
  f.drawText(s.p, 10, 10, 100, 100, "ab", AlignLeft, 0);
  EXPECT_TRUE(s.dev.points.empty());
}

TEST(VykFont, ABadGlyphFileReachesTheCaller) {
  const auto file = skarda_kit::FntWriter().version_text("2\n").build();
  const auto in   = skarda::Read::from(file);
  try {
    VykFont f(in.get(), "NONE.TGA", Color());
    FAIL() << "no error";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.resource_type, "Font");
    EXPECT_NE(std::string(e.what()).find("version mismatch: expected version 1, got 2"), std::string::npos)
        << e.what();
  }
}

TEST(VykFont, ScaleAndAdvance) {
  std::vector<skarda::FontGlyph> g(8);
  g[1].width = 7;
  VykFont f(skarda::Font("S", 10, g), nullptr, Color());
  EXPECT_EQ(f.pixelSize(), 10);
  f.setScale(1.5f);
  EXPECT_EQ(f.pixelSize(), 15);
  EXPECT_EQ(f.textSize("\x01").w, 10);  // 7 x 1.5 truncated
  EXPECT_EQ(f.textSize("\x09").w, 10);  // beyond the table: not scaled
  VykFont thin(skarda::Font("T", 1, g), nullptr, Color());
  thin.setScale(0.5f);
  EXPECT_EQ(thin.pixelSize(), 1);
  // Copies share the glyph table.
  const VykFont copy = f;
  EXPECT_EQ(&copy.glyphs(), &f.glyphs());
  // A scale from outside that overflows every product stays defined.
  f.setScale(1e30f);
  // The pixel size is capped at 2147483520, the largest float below 2^31, which still converts to
  // int. Each advance has its own cap of 65536, so two characters add up without overflow.
  EXPECT_EQ(f.pixelSize(), 2147483520);
  EXPECT_EQ(f.textSize("\x01\x01").w, 2 * 65536);
  f.setScale(std::nanf(""));
  EXPECT_EQ(f.pixelSize(), 1);
}

TEST(VykFont, UnwrappedMeasures) {
  const VykFont f(table(), nullptr, Color());
  // The width is that of the widest line, and a trailing break adds a line: "ab\n" is 8 + 6 wide
  // and 2 x 10 high. Spaces after a break do not count, so b behind three of them gives 6, not 18.
  // A NUL inside the string counts with its width of 1, giving 8 + 1 + 6 = 15.
  struct Case {
    std::string text;
    Size size;
  } const cases[] = {
      {"", Size(0, 0)},
      {"ab\n", Size(14, 20)},
      {"a\n   b", Size(8, 20)},
      {"b\n   a", Size(8, 20)},
      {std::string("a\0b", 3), Size(15, 10)},
      {"a b", Size(18, 10)},
      {"a\xC8", Size(18, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(f.textSize(c.text), c.size) << c.text;
  const char* t = "ab";
  // An empty range given by pointers still has the height of one line, unlike the empty string
  // above.
  EXPECT_EQ(f.textSize(t, t), Size(0, 10));
  const auto* u = reinterpret_cast<const uint8_t*>(t);
  EXPECT_EQ(f.textSize(u, u + 2), Size(14, 10));
  // Without a texture the wrapped forms give nothing.
  EXPECT_EQ(f.textSize(100, "ab"), Size(0, 0));
  EXPECT_EQ(f.lineCount(100, "ab"), 0);
}

TEST(VykFont, OneLineSetsTheFontBrushAndRestoresIt) {
  const Texture2d tex = fakeTexture(64, 64);
  const VykFont f(table(), &tex, Color(1, 0, 0, 1));
  Scene s;
  // y is the bottom of the line, so the glyphs start at 50 - 10 = 40. This form does not break
  // lines: the line break is drawn as a glyph 5 wide, and the NUL ends the text before the last a.
  f.drawText(s.p, 100, 50, std::string("a\nb\0a", 5));
  EXPECT_EQ(s.rects(), "100,40,8 108,40,5 113,40,6");
  ASSERT_GE(s.dev.points.size(), 3u);
  EXPECT_FLOAT_EQ(s.dev.points[0].u, 0.25f);
  EXPECT_FLOAT_EQ(s.dev.points[0].v, 0.5f);
  EXPECT_FLOAT_EQ(s.dev.points[2].u, 0.375f);
  EXPECT_FLOAT_EQ(s.dev.points[2].v, 0.75f);
  EXPECT_FLOAT_EQ(s.dev.points[0].r, 1.f);
  EXPECT_FLOAT_EQ(s.dev.points[0].g, 0.f);
  const auto calls = s.dev.stateCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "blend 1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "texture 1 frm " + std::to_string(int(TextureFormat::RGBA8)) + " clamp " +
                          std::to_string(int(ClampMode::Repeat))),
            calls.end());
  EXPECT_TRUE(s.p.brush().tex.isEmpty());

  Scene empty;
  f.drawText(empty.p, 100, 50, "");
  const VykFont noTex(table(), nullptr, Color());
  noTex.drawText(empty.p, 100, 50, "ab");
  EXPECT_TRUE(empty.dev.points.empty());
}

TEST(VykFont, BoxLayout) {
  const Texture2d tex = fakeTexture(64, 64);
  const VykFont f(table(), &tex, Color(1, 1, 1, 1));
  // A tab counts toward its word: 8 + 3 + 6 = 17 just fits at bw 17. For "a a", 8 + 4 + 8 = 20
  // fits at 20 but wraps at 19, and the space at the break is left out of the width of 8. With bh
  // 20 two lines of 10 are drawn and the rest is dropped. Skipped first lines take no room, so the
  // third word lands at the top.
  struct Case {
    const char* what;
    std::string text;
    int bw, bh;
    AlignFlag align;
    int firstLine;
    std::string rects;
    Size size;
  } const cases[] = {
      {"wide word overflows", "W", 20, 0, AlignLeft, 0, "100,190,30", Size(30, 10)},
      {"bw 0: a word a line", "a b", 0, 0, AlignLeft, 0, "100,190,8 100,200,6", Size(8, 20)},
      {"bw below 0", "a b", -5, 0, AlignLeft, 0, "100,190,8 100,200,6", Size(8, 20)},
      {"tab belongs to the word", "a\tb a", 17, 0, AlignLeft, 0, "100,190,8 108,190,3 111,190,6 100,200,8",
       Size(17, 20)},
      {"CR belongs to the word", "a\rb a", 16, 0, AlignLeft, 0, "100,190,8 108,190,2 110,190,6 100,200,8",
       Size(16, 20)},
      {"space measured as 32", "a a", 20, 0, AlignLeft, 0, "100,190,8 108,190,4 112,190,8", Size(20, 10)},
      {"one short of the space", "a a", 19, 0, AlignLeft, 0, "100,190,8 100,200,8", Size(8, 20)},
      {"empty middle line", "a\n\nb", 100, 0, AlignLeft, 0, "100,190,8 100,210,6", Size(8, 30)},
      {"height limit", "a a a a a", 0, 20, AlignLeft, 0, "100,190,8 100,200,8", Size(8, 20)},
      {"no height limit", "a a a", 0, -1, AlignLeft, 0, "100,190,8 100,200,8 100,210,8", Size(8, 30)},
      {"first line skipped", "a a b", 0, 0, AlignLeft, 2, "100,190,6", Size(6, 10)},
      {"right, wide line", "W", 20, 0, AlignRight, 0, "90,190,30", Size(30, 10)},
      {"right wins over centre", "W", 20, 0, AlignRight | AlignHCenter, 0, "90,190,30", Size(30, 10)},
      {"centre toward zero", "W", 21, 0, AlignHCenter, 0, "96,190,30", Size(30, 10)},
      {"centre", "a", 21, 0, AlignHCenter, 0, "106,190,8", Size(8, 10)},
      {"vertical flags", "a", 21, 0, AlignVCenter | AlignBottom | AlignTop, 0, "100,190,8", Size(8, 10)},
      {"code beyond the table",
       "a\xC8"
       "a",
       100, 0, AlignLeft, 0, "100,190,8 118,190,8", Size(26, 10)},
      {"NUL ends the text", std::string("a\0b", 3), 100, 0, AlignLeft, 0, "100,190,8", Size(8, 10)},
      {"NUL first", std::string("\0ab", 3), 100, 0, AlignLeft, 0, "", Size(0, 0)},
  };
  for (const Case& c : cases) {
    Scene s;
    // Aligned lines move by the room left, which may be negative: the 30 wide W in 20 shifts
    // right-aligned by -10 to 90, and centred in 21 by -9 / 2 = -4 to 96.
    f.drawText(s.p, 100, 200, c.bw, c.bh, c.text, c.align, c.firstLine);
    EXPECT_EQ(s.rects(), c.rects) << c.what;
    // The measuring calls know only the width, so they are compared where neither the height limit
    // nor skipped lines change the drawing.
    if (c.bh <= 0 && c.firstLine == 0) {
      EXPECT_EQ(f.textSize(c.bw, c.text), c.size) << c.what;
      EXPECT_EQ(f.lineCount(c.bw, c.text), c.size.h / 10) << c.what;
    }
  }
}

}  // namespace
