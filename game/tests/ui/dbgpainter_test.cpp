/*
 * Checks the debug painter by recording what it sends to the paint device and turning the vertices
 * back into target pixels. Points come out as filled squares of two triangles, lines and box edges
 * as vertex pairs, so the number of vertices tells what was drawn and what was dropped. A
 * perspective matrix tests the visibility limits, and an identity matrix keeps the box arithmetic
 * simple.
 */
#include "utils/dbgpainter.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/pen.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

// Width and height differ, so a mix-up of the two axes changes the expected pixels.
constexpr int kW = 200, kH = 100;

// w takes the point's z, so z is the distance from the eye and x/z, y/z the normalised position.
const Matrix4x4 kPerspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);

// The member order matters: the event refers to the device and the atlas, and the painter is built
// from the event, so each must exist before the next.
struct Scene {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent e{dev, atlas, uint32_t(kW), uint32_t(kH)};
  Painter p{e, Painter::Preserve};

  // Recorded points as target pixels, rounded to a tenth.
  std::vector<std::pair<float, float>> pixels() const {
    std::vector<std::pair<float, float>> out;
    // The device records positions from -1 to 1. An x of 0.5 becomes (0.5 + 1) * 200 / 2 = 150;
    // rounding to tenths removes float noise and allows exact comparison.
    for (const auto& pt : dev.points)
      out.emplace_back(std::round((pt.x + 1.f) * kW / 2.f * 10.f) / 10.f,
                       std::round((pt.y + 1.f) * kH / 2.f * 10.f) / 10.f);
    return out;
  }
};

// A point is dropped when its w is below 0.001 or its pixel position is not a usable number, as
// with NaN or a huge x. Otherwise the position is truncated to whole pixels: 0.333 gives 133.3 and
// 66.65, drawn at 133 and 66.
TEST(DbgPainter, ProjectionAndVisibility) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 p;
    bool drawn;
    int x, y;
  } const cases[] = {
      {{0, 0, 1}, true, 100, 50},        {{0, 0, 0.001f}, true, 100, 50},
      {{0, 0, 0.0009f}, false, 0, 0},    {{0, 0, -1}, false, 0, 0},
      {{0, 0, 0}, false, 0, 0},          {{-1, -1, 1}, true, 0, 0},
      {{0.5f, -0.5f, 1}, true, 150, 25}, {{0.333f, 0.333f, 1}, true, 133, 66},
      {{-1.005f, 0, 1}, true, 0, 50},  // -0.5 pixels truncates toward zero
      {{1e30f, 0, 0.001f}, false, 0, 0}, {{nan, 0, 1}, false, 0, 0},
  };
  for (const Case& c : cases) {
    Scene s;
    DbgPainter d(s.p, kPerspective, kW, kH);
    d.drawPoint(c.p, 0);
    const auto px = s.pixels();
    ASSERT_EQ(px.size(), c.drawn ? 6u : 0u) << c.p.x << "," << c.p.y << "," << c.p.z;
    if (!c.drawn) continue;
    // One pixel: from the point to the next.
    EXPECT_EQ(px[0], std::make_pair(float(c.x), float(c.y))) << c.p.x << "," << c.p.y;
    // The third vertex is the corner opposite the first, so the two together give the square's
    // size.
    EXPECT_EQ(px[2], std::make_pair(float(c.x + 1), float(c.y + 1))) << c.p.x << "," << c.p.y;
  }
}

TEST(DbgPainter, PointSquareLinesAndBoxes) {
  {
    Scene s;
    DbgPainter d(s.p, kPerspective, kW, kH);
    // Size 2 reaches two pixels to either side of pixel 100, covering 98 to 102; the far edge is
    // therefore 103.
    d.drawPoint({0, 0, 1}, 2);
    const auto px = s.pixels();
    ASSERT_EQ(px.size(), 6u);
    EXPECT_EQ(px[0], std::make_pair(98.f, 48.f));
    EXPECT_EQ(px[2], std::make_pair(103.f, 53.f));
  }
  {
    Scene s;
    DbgPainter d(s.p, kPerspective, kW, kH);
    d.drawLine({0, 0, 1}, {0.5f, 0, 1});
    d.drawLine({0, 0, 1}, {0, 0, -1});  // crosses behind the eye: dropped whole
    d.drawLine({0, 0, -1}, {0, 0, 1});
    const auto px = s.pixels();
    ASSERT_EQ(px.size(), 2u);
    // Line ends lie on pixel centres, hence the extra half pixel.
    EXPECT_EQ(px[0], std::make_pair(100.5f, 50.5f));
    EXPECT_EQ(px[1], std::make_pair(150.5f, 50.5f));
  }
  const auto extent = [](const std::vector<std::pair<float, float>>& px) {
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : px) {
      lo = std::min(lo, p.first);
      hi = std::max(hi, p.first);
    }
    return std::make_pair(lo, hi);
  };
  const Matrix4x4 flat = Matrix4x4::mkIdentity();
  {
    Scene s;
    DbgPainter d(s.p, flat, kW, kH);
    // Twelve edges of two ends each make 24 vertices. With the identity matrix w stays 1, so the
    // corners at z = 0 are visible too.
    d.drawAabb({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
    EXPECT_EQ(s.pixels().size(), 24u);
    EXPECT_EQ(extent(s.pixels()), std::make_pair(50.5f, 150.5f));
  }
  // Shifts x by 0.25, which is 25 pixels on a target 200 wide: the extent 50.5 to 150.5 becomes
  // 75.5 to 175.5.
  const Matrix4x4 moved(1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  // Both overloads, two corners or an array of them, must draw the same box.
  for (int form = 0; form < 2; ++form) {
    Scene s;
    DbgPainter d(s.p, flat, kW, kH);
    if (form == 0)
      d.drawObb(moved, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
    else
      d.drawObb(moved, std::array<Vec3, 2>{Vec3{-0.5f, -0.5f, 0}, Vec3{0.5f, 0.5f, 1}});
    EXPECT_EQ(s.pixels().size(), 24u) << form;
    EXPECT_EQ(extent(s.pixels()), std::make_pair(75.5f, 175.5f)) << form;
  }
}

TEST(DbgPainter, BrushAndPenPassThrough) {
  Scene s;
  DbgPainter d(s.p, kPerspective, kW, kH);
  d.setBrush(Brush(Color(0.5f, 0.25f, 0, 1), PaintDevice::Add));
  d.setPen(Pen(Color(0, 1, 0, 1), PaintDevice::Alpha, 3.f));
  EXPECT_FLOAT_EQ(s.p.brush().color.r(), 0.5f);
  EXPECT_EQ(s.p.brush().blend, PaintDevice::Add);
  EXPECT_FLOAT_EQ(s.p.pen().width(), 3.f);
}

}  // namespace
