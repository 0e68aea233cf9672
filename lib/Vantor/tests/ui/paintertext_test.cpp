#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/font.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/truetypewriter.h>

#include <gtest/gtest.h>

#include "painteraccess.h"
#include "painterscene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>


using namespace Vantor;
using Calls = std::vector<std::string>;
using P     = PaintDevice::Point;

namespace {

using paintertest::kH;
using paintertest::kW;
using paintertest::px;
using paintertest::py;

// The small face at 20 px: 'A' is 12 x 14 at (1, -14) with advance 10, 'g' 8 x 14 at (0, -10) with
// advance 10, a space advances 5.
Font smallFont(float size = 20.f) {
  const vantor_kit::Bytes b = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const FontElement face(b.data(), b.size());
  Font f(face, face, face, face);
  f.setPixelSize(size);
  return f;
}

struct Scene : paintertest::PainterScene {
  Scene() { p.setFont(smallFont()); }

  // The top-left corner of each glyph rectangle drawn (every sixth point starts one).
  std::vector<std::pair<float, float>> corners() const {
    std::vector<std::pair<float, float>> out;
    for (std::size_t i = 0; i + 5 < dev.points.size(); i += 6) out.emplace_back(px(dev.points[i]), py(dev.points[i]));
    return out;
  }
};

using Corners = std::vector<std::pair<float, float>>;

TEST(PainterText, NothingForNullOrEmptyText) {
  Scene s;
  const Brush mine(Color(0.5f, 0, 0, 1), PaintDevice::Add);
  s.p.setBrush(mine);
  const std::size_t before = s.dev.calls.size();
  s.p.drawText(1, 1, static_cast<const char*>(nullptr));
  s.p.drawText(1, 1, "");
  s.p.drawText(1, 1, static_cast<const char16_t*>(nullptr));
  s.p.drawText(1, 1, u"");
  s.p.drawText(0, 0, 50, 50, static_cast<const char*>(nullptr), AlignHCenter);
  s.p.drawText(Rect(0, 0, 50, 50), std::string(), AlignBottom);
  EXPECT_EQ(s.dev.calls.size(), before);
  EXPECT_EQ(s.p.brush().color, mine.color);
  EXPECT_EQ(s.p.brush().blend, PaintDevice::Add);
}

TEST(PainterText, GlyphsFromAPointAndTheBrushAfterwards) {
  Scene s;
  const Color ink(0.25f, 0.5f, 0.75f, 1);
  s.p.setBrush(Brush(ink, PaintDevice::NoBlend));
  s.p.setPen(Pen(Color(1, 1, 1, 1), PaintDevice::NoBlend, 1));
  s.p.drawLine(0, 0, 1, 1);  // pen state before the text
  s.dev.points.clear();
  s.p.drawText(10, 50, "A A\nA");
  // The space and the line feed draw nothing but advance 5; the pen does not return.
  EXPECT_EQ(s.corners(), (Corners{{11.f, 36.f}, {26.f, 36.f}, {41.f, 36.f}}));
  for (const P& q : s.dev.points) {
    EXPECT_EQ(q.r, 0.25f);
    EXPECT_EQ(q.b, 0.75f);
  }
  // Each glyph rectangle shows its whole sprite.
  ASSERT_FALSE(s.dev.sprites.empty());
  const Sprite& glyph = s.dev.sprites.front();
  EXPECT_EQ(glyph.size(), Size(12, 14));
  const Rect pr = glyph.pageRect();
  EXPECT_FLOAT_EQ(s.dev.points[2].u, float(pr.x + 12) / float(pr.w));
  EXPECT_FLOAT_EQ(s.dev.points[2].v, float(pr.y + 14) / float(pr.h));

  EXPECT_EQ(PainterTestAccess::state(s.p), 1) << "the text leaves the painter in brush state";
  EXPECT_EQ(s.p.brush().color, ink);
  EXPECT_TRUE(s.p.brush().spr.isEmpty());
  const Calls c = s.dev.stateCalls();
  EXPECT_EQ(c.back(), "blend 0") << "the saved brush was set again";

  // UTF-16 takes one unit per code point; UTF-8 stops at a malformed byte.
  s.dev.points.clear();
  s.p.drawText(0, 50, u"AgA");
  EXPECT_EQ(s.corners().size(), 3u);
  s.dev.points.clear();
  s.p.drawText(0, 50, std::string("A\xFF" "AAA"));
  EXPECT_EQ(s.corners().size(), 1u);
}

TEST(PainterText, AScaledPainterRasterisesAtTheDeviceSize) {
  Scene s;
  s.p.setFont(smallFont(16.f));
  s.p.scale(2, 2);
  s.p.drawText(5, 40, "A");
  ASSERT_FALSE(s.dev.sprites.empty());
  // 'A' at 32 px is 20 x 23; drawn at half that in painter units, so 20 x 23 target pixels.
  EXPECT_EQ(s.dev.sprites.front().size(), Size(20, 23));
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const P& q : s.dev.points) {
    minX = std::min(minX, px(q)), maxX = std::max(maxX, px(q));
    minY = std::min(minY, py(q)), maxY = std::max(maxY, py(q));
  }
  EXPECT_NEAR(maxX - minX, 20.f, 1e-3f);
  EXPECT_NEAR(maxY - minY, 23.f, 1e-3f);
  EXPECT_NEAR(maxY, 80.f, 1e-3f) << "the baseline scales with the painter";
}

TEST(PainterText, RectangleAlignment) {
  struct Case {
    const char* what;
    const char* text;
    AlignFlag flg;
    Corners corners;
  };
  // Rectangle (0, 0, 100, 60); line height 20; 'g' reaches 4 below its baseline, 'A' 0.
  const Case cases[] = {
      {"no flag: the baseline is y", "A", NoAlign, {{1.f, -14.f}}},
      {"top", "A", AlignTop, {{1.f, -14.f}}},
      {"bottom, one line: the bottom edge", "g", AlignBottom, {{0.f, 50.f}}},
      {"bottom, reach 0", "A", AlignBottom, {{1.f, 46.f}}},
      {"vertical centre over bottom", "g", AlignFlag(AlignVCenter | AlignBottom), {{0.f, 22.f}}},
      {"two lines centred by their own widths", "AA\nA", AlignHCenter, {{41.f, -14.f}, {51.f, -14.f}, {46.f, 6.f}}},
      {"right", "AA", AlignRight, {{81.f, -14.f}, {91.f, -14.f}}},
      {"centre over right", "A", AlignFlag(AlignHCenter | AlignRight), {{46.f, -14.f}}},
      {"a malformed byte ends the text", "A\x80" "A\nA", AlignLeft, {{1.f, -14.f}}},
      {"carriage returns are skipped", "A\rA", AlignLeft, {{1.f, -14.f}, {11.f, -14.f}}},
  };
  for (const Case& c : cases) {
    Scene s;
    const Brush mine(Color(0, 1, 0, 1), PaintDevice::Alpha);
    s.p.setBrush(mine);
    s.p.setScissor(-100, -100, 400, 400);
    s.p.drawText(0, 0, 100, 60, c.text, c.flg);
    EXPECT_EQ(s.corners(), c.corners) << c.what;
    EXPECT_EQ(s.p.brush().color, mine.color) << c.what;
    EXPECT_TRUE(s.p.brush().spr.isEmpty()) << c.what;
  }
}

TEST(PainterText, WrappedLinesFollowTheLineBreakingRule) {
  Scene s;
  s.p.setScissor(-100, -100, 400, 400);
  // "xxxxx xxxxx" at width 80 breaks inside the second word, after two of its letters.
  s.p.drawText(Rect(0, 0, 80, 100), "xxxxx xxxxx", AlignLeft);
  const Corners got = s.corners();
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[6], (std::pair<float, float>{65.f, -10.f}));
  EXPECT_EQ(got[7], (std::pair<float, float>{0.f, 10.f}));
}

}  // namespace
