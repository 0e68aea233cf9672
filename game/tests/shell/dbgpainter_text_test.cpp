/*
 * Checks where DbgPainter puts a label by recording the vertices of a one-glyph font and turning
 * them back into pixels. The font files are written before start and mountWork; then one label is
 * drawn at a pixel position, one through the matrix and one behind the eye.
 */
#include "gamegpu.h"
#include "utils/dbgpainter.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DbgPainterText : public gamegpu::GameGpu {};

TEST_F(DbgPainterText, LabelsUseTheDefaultFontWithYAsTheBottom) {
  put("_work/Data/font_old_10_white.fnt",
      skarda_kit::FntWriter().height(10).glyph({0, 0, 0, 0, 0}).glyph({7, 0, 0, 1, 1}).build());
  put("_work/Data/font_old_10_white.tga", gamegpu::tga(1, 1, {1, 1, 1, 1}));
  start();
  Resources::mountWork(folder.host() / "_work");

  // w takes the point's z: points with z below the near threshold are behind the eye.
  const Vantor::Matrix4x4 mvp(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 200u, 100u);
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  DbgPainter d(p, mvp, 200, 100);
  d.drawText(20, 30, "\x01");
  d.drawText(Vantor::Vec3{0, 0, 1}, "\x01");
  d.drawText(Vantor::Vec3{0, 0, -1}, "\x01");  // behind: nothing
  // The two visible glyphs give 6 vertices apiece, the label behind the eye none.
  ASSERT_EQ(dev.points.size(), 12u);
  const auto px = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
  EXPECT_EQ(px(dev.points[0].x, 200), 20);
  EXPECT_EQ(px(dev.points[0].y, 100), 20);
  EXPECT_EQ(px(dev.points[2].x, 200), 27);
  EXPECT_EQ(px(dev.points[2].y, 100), 30);
  // The point (0, 0, 1) projects to the middle, 100,50; the glyph is 10 high and ends there, so
  // its top is 40.
  EXPECT_EQ(px(dev.points[6].x, 200), 100);
  EXPECT_EQ(px(dev.points[6].y, 100), 40);
}

}  // namespace
