/*
 * Checks what a Painter sets up from its PaintEvent: the begin and end calls on the device, the
 * origin and clip, the pixel scale and the starting font. A recording device logs the calls as
 * text, and PainterTestAccess reads the inner state. The last test covers how Transform classifies
 * matrices and derives its scale.
 */
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include "painteraccess.h"

#include <string>
#include <vector>


using namespace Vantor;
using Calls = std::vector<std::string>;

namespace {

TEST(Painter, APainterIsOnePaintPassOfItsDevice) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e(dev, atlas, 640u, 480u);
  {
    Painter p(e, Painter::Clear);
    EXPECT_EQ(dev.calls, (Calls{"begin clear 640x480"}));
    EXPECT_EQ(PainterTestAccess::atlas(p), &atlas);
    EXPECT_EQ(PainterTestAccess::state(p), 0);
  }
  { Painter p(e, Painter::Preserve); }
  // The constructor begins the pass and the destructor ends it, so two painters on one device must
  // not overlap; the scopes keep them apart.
  EXPECT_EQ(dev.calls, (Calls{"begin clear 640x480", "end", "begin preserve 640x480", "end"}));
}

TEST(Painter, OriginTranslatesAndTheViewportClips) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent top(dev, atlas, 800, 600);
  // The origin goes into the matrix, while the viewport 5, 6, 30 x 40 stays in the child's own
  // coordinates and becomes the scissor.
  PaintEvent child(top, 100, 50, 5, 6, 30, 40);
  Painter p(child, Painter::Preserve);

  EXPECT_EQ(p.scissor(), Rect(5, 6, 30, 40));
  const Transform& t = PainterTestAccess::transform(p);
  EXPECT_EQ(t.type(), Transform::T_AxisAligned);
  EXPECT_EQ(t.v[2][0], 100.f);
  EXPECT_EQ(t.v[2][1], 50.f);
  EXPECT_EQ(t.v[0][0], 1.f);
  EXPECT_EQ(t.v[1][1], 1.f);
  // Device coordinates span -1 to 1, so one pixel is 2 / width wide.
  EXPECT_FLOAT_EQ(PainterTestAccess::invW(p), 2.f / 800.f);
  EXPECT_FLOAT_EQ(PainterTestAccess::invH(p), 2.f / 600.f);
  EXPECT_EQ(dev.calls, (Calls{"begin preserve 800x600"}));
}

TEST(Painter, PaintsWithTheApplicationFontElseTheDefaultFont) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e(dev, atlas, 10, 10);
  Application app;
  {
    Painter p(e, Painter::Clear);
    EXPECT_FALSE(p.font().isEmpty());
    EXPECT_EQ(p.font().pixelSize(), Application::defaultFont().pixelSize());
  }
  Font mine = Application::defaultFont();
  mine.setPixelSize(31.f);
  mine.setItalic(true);
  // Set before the second painter is made, because the font is read from a fresh painter.
  Application::setFont(mine);
  Painter p(e, Painter::Clear);
  EXPECT_EQ(p.font().pixelSize(), 31.f);
  EXPECT_TRUE(p.font().isItalic());
}

TEST(Transform, ClassifiesAxisAlignedTransforms) {
  struct Case {
    Transform t;
    Transform::Type type;
    float scaleH;
  };
  // scaleH is the mean of the two axis scales: (2 + 4) / 2 = 3 in the second case. In the fourth
  // both rows have length sqrt(2).
  const Case cases[] = {
      {Transform::identity(), Transform::T_AxisAligned, 1.f},
      {Transform(2, 0, 0, 0, 4, 0, 7, 9, 1), Transform::T_AxisAligned, 3.f},
      {Transform(0, 1, 0, -1, 0, 0, 0, 0, 1), Transform::T_AxisAligned, 1.f},  // a quarter turn
      {Transform(1, 1, 0, -1, 1, 0, 0, 0, 1), Transform::T_None, 1.41421356f},
      {Transform(1, 0, 0.5f, 0, 1, 0, 0, 0, 1), Transform::T_None, 1.f},  // perspective
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.type(), c.type);
    EXPECT_FLOAT_EQ(c.t.scaleH, c.scaleH);
  }
}

}  // namespace
