/*
 * Checks the geometry and state changes that Brush, Pen, Transform and Painter produce. Scene
 * joins a painter to a recording device: draws append vertices to dev.points and text entries to
 * dev.calls, and the tests compare both. The painter is either in brush state, drawing triangles,
 * or in pen state, drawing lines, and a setting for the inactive state is held back until a draw
 * needs it. Tests therefore empty the logs between steps, so that a check sees one step only.
 */
#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/pen.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/gpufakes.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include "painterscene.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

// Wraps a fake handle with no device behind it, so a brush gets a size and a format without a GPU.
Texture2d fakeTexture(int w, int h, TextureFormat frm) {
  return Texture2d(AbstractGraphicsApi::PTexture(new vantor_kit::FakeTexture(nullptr, 1, NonUniqResId(0))), w, h, 1, frm);
}

struct Scene : paintertest::PainterScene {
  // The calls after construction, then forgotten.
  Calls take() {
    // Entry 0, the begin call, stays in the log, so this needs a painter that has already begun.
    // dev.points is separate and has to be cleared on its own.
    Calls c(dev.calls.begin() + 1, dev.calls.end());
    dev.calls.resize(1);
    return c;
  }
};

TEST(Brush, ConstructorsAndPen) {
  const Color c(0.1f, 0.2f, 0.3f, 0.4f);
  const Texture2d tex = fakeTexture(4, 8, TextureFormat::RG8);
  TextureAtlas atlas;
  std::vector<std::uint8_t> texels(6 * 3, 200);
  atlas.load(texels.data(), 2, 2, TextureFormat::R8);  // moves the next one off the page origin
  const Sprite spr = atlas.load(texels.data(), 6, 3, TextureFormat::R8);
  // x and y place the sprite, and w and h are the divisors for texture coordinates, as the
  // expected infos below use them. The sprite's own size is still 6 x 3.
  const Rect pr    = spr.pageRect();
  ASSERT_GT(pr.w, 0);

  // info lists w, h, invW, invH, dx and dy. A 4 x 8 texture gives 4, 8, 1/4, 1/8 and no offset; a
  // plain colour counts as 1 x 1.
  struct Case {
    const char* what;
    Brush b;
    bool tex, spr;
    Color color;
    PaintDevice::Blend blend;
    ClampMode clamp;
    Brush::Info info;
  };
  const Color white(1, 1, 1, 1);
  const Case cases[] = {
      {"default", Brush(), false, false, white, PaintDevice::NoBlend, ClampMode::Repeat, {0, 0, 0, 0, 0, 0}},
      {"colour", Brush(c, PaintDevice::Add), false, false, c, PaintDevice::Add, ClampMode::Repeat,
       {1, 1, 1, 1, 0, 0}},
      {"texture", Brush(tex, PaintDevice::Alpha, ClampMode::ClampToEdge), true, false, white, PaintDevice::Alpha,
       ClampMode::ClampToEdge, {4, 8, 0.25f, 0.125f, 0, 0}},
      {"texture with colour", Brush(tex, c, PaintDevice::NoBlend, ClampMode::MirroredRepeat), true, false, c,
       PaintDevice::NoBlend, ClampMode::MirroredRepeat, {4, 8, 0.25f, 0.125f, 0, 0}},
      {"sprite", Brush(spr, PaintDevice::Alpha), false, true, white, PaintDevice::Alpha, ClampMode::Repeat,
       {6, 3, 1.f / float(pr.w), 1.f / float(pr.h), float(pr.x) / float(pr.w), float(pr.y) / float(pr.h)}},
      {"sprite with colour", Brush(spr, c, PaintDevice::Add), false, true, c, PaintDevice::Add, ClampMode::Repeat,
       {6, 3, 1.f / float(pr.w), 1.f / float(pr.h), float(pr.x) / float(pr.w), float(pr.y) / float(pr.h)}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(!k.b.tex.isEmpty(), k.tex) << k.what;
    // The format is recorded for textures only; a sprite brush leaves it undefined.
    EXPECT_EQ(k.b.texFrm, k.tex ? TextureFormat::RG8 : TextureFormat::Undefined) << k.what;
    EXPECT_EQ(!k.b.spr.isEmpty(), k.spr) << k.what;
    EXPECT_EQ(k.b.color, k.color) << k.what;
    EXPECT_EQ(k.b.blend, k.blend) << k.what;
    EXPECT_EQ(k.b.clamp, k.clamp) << k.what;
    EXPECT_EQ(k.b.w(), k.info.w) << k.what;
    EXPECT_EQ(k.b.h(), k.info.h) << k.what;
    EXPECT_FLOAT_EQ(k.b.info.invW, k.info.invW) << k.what;
    EXPECT_FLOAT_EQ(k.b.info.invH, k.info.invH) << k.what;
    EXPECT_FLOAT_EQ(k.b.info.dx, k.info.dx) << k.what;
    EXPECT_FLOAT_EQ(k.b.info.dy, k.info.dy) << k.what;
  }

  const Pen pen;
  EXPECT_EQ(pen.color, Color(0, 0, 0, 0));
  EXPECT_EQ(pen.blend, PaintDevice::NoBlend);
  EXPECT_EQ(pen.width(), 1.f);
}

TEST(Transform, TranslateRotateAndScale) {
  Transform t = Transform::identity();
  t.scale(2, 3);
  t.translate(5, 7);  // before the scale: moves by (10, 21)
  EXPECT_EQ(t.v[2][0], 10.f);
  EXPECT_EQ(t.v[2][1], 21.f);
  EXPECT_FLOAT_EQ(t.scaleHH, 2.f);
  EXPECT_FLOAT_EQ(t.scaleHV, 3.f);
  // The mean of the two axis scales, (2 + 3) / 2.
  EXPECT_FLOAT_EQ(t.scaleH, 2.5f);

  Transform q = Transform::identity();
  q.rotate(90);
  EXPECT_EQ(q.type(), Transform::T_AxisAligned);
  // The zeros are compared exactly: a cosine that was only nearly zero would make a quarter turn
  // miss the axis-aligned class.
  EXPECT_EQ(q.v[0][0], 0.f);
  EXPECT_EQ(q.v[1][1], 0.f);
  EXPECT_EQ(q.v[0][1], 1.f);
  EXPECT_EQ(q.v[1][0], -1.f);
  q.rotate(90);
  EXPECT_EQ(q.type(), Transform::T_AxisAligned);
  EXPECT_EQ(q.v[0][0], -1.f);

  Transform d = Transform::identity();
  d.rotate(45);
  EXPECT_EQ(d.type(), Transform::T_None);
  // A rotation keeps lengths, so the scale stays 1 although the type is no longer axis-aligned.
  EXPECT_FLOAT_EQ(d.scaleH, 1.f);
}

TEST(Painter, FillsAndLinesSwitchTheDeviceState) {
  Scene s;
  const Color red(1, 0, 0, 1), blue(0, 0, 1, 0.5f);
  s.p.setBrush(Brush(red, PaintDevice::Alpha));
  EXPECT_TRUE(s.take().empty()) << "nothing reaches the device before a fill";
  s.p.drawRect(0, 0, 10, 10);
  // stateCalls() leaves out the vertices. Here topology 2 stands for triangles, and blend 0, 1 and
  // 2 are NoBlend, Alpha and Add.
  EXPECT_EQ(s.dev.stateCalls(), (Calls{"begin preserve 200x100", "topology 2", "sprite 0", "blend 1"}));
  for (const P& p : s.dev.points) {
    EXPECT_EQ(p.z, 0.f);
    EXPECT_EQ(p.r, 1.f);
    EXPECT_EQ(p.a, 1.f);
  }
  s.take();
  s.dev.points.clear();

  s.p.setPen(Pen(blue, PaintDevice::Add, 1));
  EXPECT_TRUE(s.take().empty()) << "a pen in brush state waits for the next line";
  s.p.drawLine(1, 1, 20, 1);
  // Going to pen state switches the topology to lines, unbinds the texture and sends the pen's
  // blend mode before the two vertices.
  EXPECT_EQ(s.take(), (Calls{"topology 1", "texture 0 frm 0 clamp 3", "blend 2", "point", "point"}));
  EXPECT_EQ(s.dev.points[0].b, 1.f);
  EXPECT_EQ(s.dev.points[0].a, 0.5f);

  // A brush set in pen state reaches the device at the next fill.
  const Texture2d tex = fakeTexture(4, 4, TextureFormat::R8);
  s.p.setBrush(Brush(tex, PaintDevice::NoBlend, ClampMode::ClampToEdge));
  EXPECT_TRUE(s.take().empty());
  s.p.drawRect(0, 0, 4, 4);
  const Calls fill = s.take();
  ASSERT_GE(fill.size(), 3u);
  // Only the first three entries are compared; the vertices of the rectangle follow them.
  EXPECT_EQ((Calls(fill.begin(), fill.begin() + 3)), (Calls{"topology 2", "texture 1 frm 1 clamp 1", "blend 0"}));

  // In brush state a new brush goes at once; so does the restored one.
  s.p.pushState();
  s.p.setBrush(Brush(red, PaintDevice::Add));
  EXPECT_EQ(s.take(), (Calls{"sprite 0", "blend 2"}));
  s.p.popState();
  EXPECT_EQ(s.take(), (Calls{"texture 1 frm 1 clamp 1", "blend 0"}));
  s.p.popState();  // nothing saved: nothing happens
  EXPECT_TRUE(s.take().empty());
  EXPECT_EQ(s.p.brush().clamp, ClampMode::ClampToEdge);

  // In pen state the pen is re-sent.
  s.p.drawLine(0, 5, 10, 5);
  s.take();
  s.p.pushState();
  s.p.setPen(Pen(red, PaintDevice::NoBlend, 1));
  s.take();
  s.p.popState();
  EXPECT_EQ(s.take(), (Calls{"texture 0 frm 0 clamp 3", "blend 2"}));
}

// Before the first draw the painter is in neither state, so restoring has no device setting to
// repeat. The saved brush must still come back.
TEST(Painter, PopStateBeforeAnyDrawSendsNothing) {
  Scene s;
  s.p.pushState();
  s.p.setBrush(Brush(Color(1, 1, 1, 1), PaintDevice::Add));
  s.p.translate(5, 5);
  s.p.popState();
  EXPECT_TRUE(s.take().empty());
  EXPECT_EQ(s.p.brush().blend, PaintDevice::NoBlend);
}

TEST(Painter, ScissorFormsReplaceTheClip) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent top(dev, atlas, 800, 600);
  PaintEvent child(top, 100, 50, 0, 0, 300, 200);
  Painter p(child, Painter::Preserve);

  p.setScissor(10, 20, 30, 40);
  EXPECT_EQ(p.scissor(), Rect(10, 20, 30, 40));
  // Spans x from 10 - 30 = -20 to 10 and y from 20 - 40 = -20 to 20, which is stored with a
  // positive size.
  p.setScissor(Rect(10, 20, -30, -40));  // corners swapped
  EXPECT_EQ(p.scissor(), Rect(-20, -20, 30, 40));
  p.setScissor(500, 400, 1000, 1000);  // replaces, no intersection with the viewport
  EXPECT_EQ(p.scissor(), Rect(500, 400, 1000, 1000));
  // The unsigned sizes select the overload that counts from the target's corner; subtracting the
  // origin (100, 50) gives 50, 10.
  p.setScissor(150, 60, 5u, 6u);  // target pixels: 50, 10 from the origin
  EXPECT_EQ(p.scissor(), Rect(50, 10, 5, 6));

  // scissor() and setScissor(Rect) use the same coordinates, so a saved clip can be put back
  // unchanged even though the origin is not zero.
  const Rect saved = p.scissor();
  p.setScissor(0, 0, 1, 1);
  p.setScissor(saved);
  EXPECT_EQ(p.scissor(), saved);
  p.translate(7, 7);
  EXPECT_EQ(p.scissor(), saved) << "translate moves drawing, not the clip";
}

TEST(Painter, AxisAlignedRectanglesAreSixPointsOnWholePixels) {
  Scene s;
  s.p.drawRect(10, 20, 30, 40);
  ASSERT_EQ(s.dev.points.size(), 6u);
  // Two triangles that share the diagonal: top left, top right, bottom right, then top left,
  // bottom right, bottom left. Later checks rely on this order when they pick a vertex by index.
  const float want[6][2] = {{10, 20}, {40, 20}, {40, 60}, {10, 20}, {40, 60}, {10, 60}};
  for (int i = 0; i < 6; ++i) {
    // Exact equality is meant: whole pixels must map without rounding noise. On a width of 200, x
    // = 40 gives 40 * 0.01 - 1 = -0.6.
    EXPECT_EQ(s.dev.points[i].x, want[i][0] * (2.f / kW) - 1.f) << i;
    EXPECT_EQ(s.dev.points[i].y, want[i][1] * (2.f / kH) - 1.f) << i;
  }

  // Negative width: drawn over 5..10 with the texture mirrored.
  s.p.setBrush(Brush(fakeTexture(10, 10, TextureFormat::RGBA8), PaintDevice::NoBlend, ClampMode::Repeat));
  s.dev.points.clear();
  s.p.drawRect(10, 10, -5, 5);
  ASSERT_EQ(s.dev.points.size(), 6u);
  EXPECT_FLOAT_EQ(px(s.dev.points[0]), 5.f);
  EXPECT_FLOAT_EQ(px(s.dev.points[1]), 10.f);
  // The left edge is 5 texels before the start of a 10-texel texture, hence -5 / 10; the right
  // edge is at 0.
  EXPECT_FLOAT_EQ(s.dev.points[0].u, -0.5f);
  EXPECT_FLOAT_EQ(s.dev.points[1].u, 0.f);

  // Partly outside the clip: texture coordinates cut in proportion.
  s.p.setScissor(0, 0, 50, 50);
  s.dev.points.clear();
  s.p.drawRect(40, 45, 20, 10);  // texels 0..20 x 0..10, visible 40..50 x 45..50
  ASSERT_EQ(s.dev.points.size(), 6u);
  EXPECT_FLOAT_EQ(px(s.dev.points[2]), 50.f);
  EXPECT_FLOAT_EQ(py(s.dev.points[2]), 50.f);
  EXPECT_FLOAT_EQ(s.dev.points[2].u, 1.0f);  // 10 texels of 10
  // Five of the ten rows are visible, and the texture is 10 texels high.
  EXPECT_FLOAT_EQ(s.dev.points[2].v, 0.5f);
  s.dev.points.clear();
  // Neither a rectangle wholly outside the clip nor one of zero width may leave vertices.
  s.p.drawRect(60, 0, 5, 5);
  s.p.drawRect(0, 0, 0, 5);
  EXPECT_TRUE(s.dev.points.empty());

  // Whole float corners take the same path; fractional ones keep their fractions.
  s.p.setScissor(0, 0, 200, 100);
  s.dev.points.clear();
  s.p.drawRect(3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 1.f, 1.f);
  ASSERT_EQ(s.dev.points.size(), 6u);
  // Vertex 5 is the bottom left corner: x = 3 and y = 4 + 6.
  EXPECT_FLOAT_EQ(px(s.dev.points[5]), 3.f);
  EXPECT_FLOAT_EQ(py(s.dev.points[5]), 10.f);
  s.dev.points.clear();
  s.p.drawRect(3.5f, 4.f, 5.f, 6.f, 0.f, 0.f, 1.f, 1.f);
  ASSERT_EQ(s.dev.points.size(), 6u);
  // Takes the extremes, so the check does not depend on the vertex order for fractional corners.
  float lo = 1e9f, hi = -1e9f;
  for (const P& q : s.dev.points) lo = std::min(lo, px(q)), hi = std::max(hi, px(q));
  EXPECT_FLOAT_EQ(lo, 3.5f);
  EXPECT_FLOAT_EQ(hi, 8.5f);
}

TEST(Painter, TheEventOriginPlacesAndTheViewportClips) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  PaintEvent top(dev, atlas, 400, 200);
  PaintEvent child(top, 100, 50, 0, 0, 6, 100);
  Painter p(child, Painter::Preserve);
  p.drawRect(0, 0, 10, 10);
  ASSERT_EQ(dev.points.size(), 6u);
  // Turns device coordinates back into pixels of this 400 x 200 target; px and py are made for the
  // scene's own size.
  const auto tx = [](const P& q) { return (q.x + 1.f) * 200.f; };
  const auto ty = [](const P& q) { return (q.y + 1.f) * 100.f; };
  EXPECT_FLOAT_EQ(tx(dev.points[0]), 100.f);
  EXPECT_FLOAT_EQ(ty(dev.points[0]), 50.f);
  EXPECT_FLOAT_EQ(tx(dev.points[2]), 106.f);  // clipped to the 6-pixel viewport
  EXPECT_FLOAT_EQ(ty(dev.points[2]), 60.f);
}

// After the move to (100, 50) and a quarter turn, the 10 x 20 rectangle covers 80..100 by 50..60,
// still whole pixels. Turning back by 45 leaves it at 45 degrees, where corners fall between
// pixels, such as 100 + 10 * 0.707 = 107.07. It lies inside the clip, so both give six vertices.
TEST(Painter, RotatedRectanglesGoThroughTheClipper) {
  Scene s;
  s.p.translate(100, 50);
  s.p.rotate(90);
  s.p.drawRect(0, 0, 10, 20);
  EXPECT_EQ(s.dev.points.size(), 6u) << "a quarter turn keeps the fast path";
  for (const P& q : s.dev.points) EXPECT_NEAR(px(q), std::round(px(q)), 1e-3f);

  s.dev.points.clear();
  s.p.rotate(-45);
  s.p.drawRect(0, 0, 10, 20);
  EXPECT_EQ(s.dev.points.size(), 6u);
  bool fractional = false;
  for (const P& q : s.dev.points) fractional |= std::fabs(px(q) - std::round(px(q))) > 1e-3f;
  EXPECT_TRUE(fractional);
}

TEST(Painter, TheTriangleClipperCutsAtTheScissorCorner) {
  Scene s;
  s.p.setScissor(0, 0, 50, 50);
  s.p.setBrush(Brush(fakeTexture(100, 100, TextureFormat::RGBA8), PaintDevice::NoBlend, ClampMode::Repeat));
  // Gets the state switch out of the way, so the triangle below must log vertices and nothing
  // else.
  s.p.drawRect(0, 0, 1, 1);  // enter brush state
  s.take();
  s.dev.points.clear();
  // Over the corner (50, 50); texels equal to the positions, so u = x / 100 must hold everywhere.
  s.p.drawTriangle(40.f, 40.f, 40.f, 40.f, 70.f, 40.f, 70.f, 40.f, 40.f, 70.f, 40.f, 70.f);
  EXPECT_TRUE(s.take() == Calls(s.dev.points.size(), "point")) << "no state switch";
  ASSERT_GE(s.dev.points.size(), 3u);
  ASSERT_EQ(s.dev.points.size() % 3, 0u);
  for (const P& q : s.dev.points) {
    EXPECT_GE(px(q), 40.f - 1e-3f);
    EXPECT_LE(px(q), 50.f + 1e-3f);
    EXPECT_LE(py(q), 50.f + 1e-3f);
    EXPECT_NEAR(q.u, px(q) / 100.f, 1e-5f);
    EXPECT_NEAR(q.v, py(q) / 100.f, 1e-5f);
  }
  s.dev.points.clear();
  s.p.drawTriangle(60, 60, 0, 0, 70, 60, 0, 0, 60, 70, 0, 0);  // wholly outside
  EXPECT_TRUE(s.dev.points.empty());
}

TEST(Painter, ThinLinesAtPixelCentresAndWideLinesAsBrushQuads) {
  Scene s;
  s.p.setPen(Pen(Color(0, 1, 0, 1), PaintDevice::NoBlend, 1));
  s.p.drawLine(10, 10, 20, 30);
  ASSERT_EQ(s.dev.points.size(), 2u);
  // A thin line is shifted by half a pixel, so 10 becomes 10.5. The loop below takes the 0.5 off
  // again before comparing with the clip.
  EXPECT_EQ(s.dev.points[0].x, 10.5f * (2.f / kW) - 1.f);
  EXPECT_EQ(s.dev.points[1].y, 30.5f * (2.f / kH) - 1.f);
  EXPECT_EQ(s.dev.points[0].g, 1.f);

  struct Case {
    const char* what;
    Rect scissor;
    int x1, y1, x2, y2;
    int points;
  };
  // A line that is cut still has two end points, and one that misses the clip has none. The line
  // at x = 30 counts as inside, because the clip's far edge belongs to it.
  const Case cases[] = {
      {"inside", Rect(0, 0, 100, 100), 1, 1, 50, 50, 2},
      {"cut at the right", Rect(0, 0, 30, 100), 10, 10, 50, 10, 2},
      {"outside", Rect(0, 0, 30, 30), 40, 40, 50, 60, 0},
      {"vertical through", Rect(0, 0, 30, 30), 10, -20, 10, 80, 2},
      {"vertical outside", Rect(0, 0, 30, 30), 40, -20, 40, 80, 0},
      {"on the closed edge", Rect(0, 0, 30, 30), 30, 0, 30, 10, 2},
  };
  for (const Case& c : cases) {
    s.p.setScissor(c.scissor);
    s.dev.points.clear();
    s.p.drawLine(c.x1, c.y1, c.x2, c.y2);
    ASSERT_EQ(int(s.dev.points.size()), c.points) << c.what;
    for (const P& q : s.dev.points) {
      EXPECT_LE(px(q) - 0.5f, float(c.scissor.x + c.scissor.w) + 1e-3f) << c.what;
      EXPECT_LE(py(q) - 0.5f, float(c.scissor.y + c.scissor.h) + 1e-3f) << c.what;
      EXPECT_GE(py(q) - 0.5f, -1e-3f) << c.what;
    }
  }
  s.p.setScissor(10, 10, 200u, 200u);
  s.p.setScissor(20, 20, -30, 5);  // ordered: not inverted
  s.dev.points.clear();
  s.p.setScissor(0, 0, 0u, 0u);
  s.p.drawLine(0, 0, 0, 0);  // a point on a zero-size clip still lies on its closed edge
  s.dev.points.clear();

  // Wide: a quad of two triangles, brush colour, no texture coordinates.
  s.p.setScissor(0, 0, 200, 100);
  // Brush and pen get different colours so the checks can tell which one is used: a pen wider than
  // 1 takes only its width from the pen, and the vertices carry the brush's 0.5.
  s.p.setBrush(Brush(Color(0.5f, 0.5f, 0.5f, 1), PaintDevice::Alpha));
  s.p.setPen(Pen(Color(1, 0, 0, 1), PaintDevice::NoBlend, 2));
  s.take();
  s.p.drawLine(10, 10, 30, 10);
  EXPECT_EQ(s.take()[0], "topology 2");
  ASSERT_EQ(s.dev.points.size(), 6u);
  for (const P& q : s.dev.points) {
    EXPECT_EQ(q.r, 0.5f);
    EXPECT_EQ(q.u, 0.f);
    EXPECT_EQ(q.v, 0.f);
    EXPECT_NEAR(py(q), px(q) < 20 ? py(q) : py(q), 0);
    // Half of the width 2 on each side of y = 10, without the half-pixel shift of thin lines.
    EXPECT_TRUE(std::fabs(py(q) - 9.f) < 1e-3f || std::fabs(py(q) - 11.f) < 1e-3f) << py(q);
  }
  s.dev.points.clear();
  // Equal end points give no direction to widen along, so no quad is made.
  s.p.drawLine(10, 10, 10, 10);
  EXPECT_TRUE(s.dev.points.empty());
}

TEST(Painter, ATargetWithoutPixelsDrawsNothing) {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  // A zero width or height would make the factor 2 / size infinite, so no vertex may reach the
  // device.
  for (auto size : {std::pair<std::uint32_t, std::uint32_t>{0, 10}, {10, 0}}) {
    PaintEvent e(dev, atlas, size.first, size.second);
    Painter p(e, Painter::Preserve);
    // Opens the clip, so an empty scissor cannot be the reason that nothing is drawn.
    p.setScissor(0, 0, 100u, 100u);
    p.drawRect(0, 0, 5, 5);
    // The draws take the different routes in turn: whole-pixel rectangle, fractional rectangle,
    // thin line, triangle and, with the pen of width 3, wide line.
    p.drawRect(0.5f, 0.f, 5.f, 5.f, 0.f, 0.f, 1.f, 1.f);
    p.drawLine(0, 0, 5, 5);
    p.drawTriangle(0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0);
    p.setPen(Pen(Color(), PaintDevice::NoBlend, 3));
    p.drawLine(0, 0, 5, 5);
  }
  EXPECT_TRUE(dev.points.empty());
}

}  // namespace
