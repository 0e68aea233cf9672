/*
 * Checks when a VectorImage goes on filling its current block and when it opens a new one. State
 * setters decide this by comparing with the current state, and points added afterwards land in
 * whichever block results. Saved states, a Painter drawing into the image and a load from disk all
 * act on the same list of blocks, which the tests read through VectorImageTestAccess. Each paint
 * starts with beginPaint, called directly or through a Painter, and an image counts as unchanged
 * only if its points, size and paint scope all stay the same.
 */
#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/gpufakes.h>
#include <vantor_kit/tempdir.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vectorimageaccess.h"

using namespace Vantor;
using VA = Vantor::VectorImageTestAccess;

namespace {

// Builds a texture around a fake GPU object, so the tests can give a real texture type and format
// to setState without a device.
Texture2d fakeTexture(TextureFormat frm) {
  return Texture2d(AbstractGraphicsApi::PTexture(new vantor_kit::FakeTexture(nullptr, 1, NonUniqResId(0))), 4, 4, 1, frm);
}

const Color kInk(1, 1, 1, 1);

TEST(VectorImage, TheStateChangeRule) {
  const Texture2d texA = fakeTexture(TextureFormat::RGBA8);
  const Texture2d texB = fakeTexture(TextureFormat::R8);
  const PaintDevice::TexPtr a(texA), b(texB);
  TextureAtlas atlas;
  // 64 bytes are more than either sprite reads: 2x2 and 3x3 pixels of R8 need 4 and 9.
  std::vector<std::uint8_t> px(64, 9);
  const Sprite s1 = atlas.load(px.data(), 2, 2, TextureFormat::R8);
  const Sprite s2 = atlas.load(px.data(), 3, 3, TextureFormat::R8);  // same page, elsewhere
  // The block sharing checked at the end of this test holds only for sprites on one page, so the
  // test stops here if the atlas split them.
  ASSERT_EQ(s1.pageId(), s2.pageId());

  using Op = std::function<void(VectorImage&)>;
  struct Case {
    const char* what;
    Op change;
    bool changes;  // differs from the state set before
    // With an unchanged texture this stays ClampToEdge even where the case passes Repeat: clamp
    // and format alone are not a change of state and are dropped.
    ClampMode clamp;  // of the current block afterwards
  };
  const Case cases[] = {
      {"same topology", [](VectorImage& v) { v.setTopology(Topology::Triangles); }, false, ClampMode::ClampToEdge},
      {"other topology", [](VectorImage& v) { v.setTopology(Topology::Lines); }, true, ClampMode::ClampToEdge},
      {"same blend", [](VectorImage& v) { v.setBlend(PaintDevice::NoBlend); }, false, ClampMode::ClampToEdge},
      {"other blend", [](VectorImage& v) { v.setBlend(PaintDevice::Alpha); }, true, ClampMode::ClampToEdge},
      {"same texture, other clamp and format",
       [&](VectorImage& v) { v.setState(a, kInk, TextureFormat::R16, ClampMode::Repeat); }, false,
       ClampMode::ClampToEdge},
      {"other texture",
       [&](VectorImage& v) { v.setState(b, kInk, TextureFormat::R8, ClampMode::MirroredRepeat); }, true,
       ClampMode::MirroredRepeat},
  };
  for (const Case& c : cases) {
    // An empty block is rewritten in place, while a block that holds points is closed and a new
    // one follows. Each change therefore runs once without and once with a point.
    for (bool withPoints : {false, true}) {
      VectorImage v;
      v.beginPaint(true, 10, 10);
      v.setState(a, kInk, TextureFormat::RGBA8, ClampMode::ClampToEdge);
      if (withPoints) v.addPoint(PaintDevice::Point());
      c.change(v);
      const auto& blocks = VA::blocks(v);
      if (!c.changes || !withPoints) {
        ASSERT_EQ(blocks.size(), 1u) << c.what << withPoints;
      } else {
        ASSERT_EQ(blocks.size(), 2u) << c.what;
        // One point was added before the change, so the new block starts at index 1 and has no
        // points of its own yet.
        EXPECT_EQ(blocks[1].begin, 1u) << c.what;
        EXPECT_EQ(blocks[1].size, 0u) << c.what;
      }
      EXPECT_EQ(blocks.back().tex.clamp, c.clamp) << c.what;
      if (withPoints && c.changes) {
        // The closed block must keep the state its point was drawn with.
        EXPECT_EQ(blocks[0].tex.clamp, ClampMode::ClampToEdge) << c.what;
      }
      EXPECT_TRUE(blocks.back().hasImg) << c.what;
    }
  }

  // Sprites of one page share a block; the image keeps one copy per page rectangle.
  VectorImage v;
  v.beginPaint(true, 10, 10);
  v.setState(s1, kInk);
  v.addPoint(PaintDevice::Point());
  // Four sprite changes touch two rectangles of one page. No new block opens, and the locked
  // copies stop at 2 because s1 and s2 are found again.
  v.setState(s2, kInk);
  v.setState(s1, kInk);
  v.setState(s2, kInk);
  EXPECT_EQ(VA::blocks(v).size(), 1u);
  EXPECT_EQ(VA::lockedSprites(v), 2u);
  EXPECT_TRUE(VA::blocks(v)[0].hasImg);
  // An empty sprite is no image.
  v.setState(Sprite(), kInk);
  ASSERT_EQ(VA::blocks(v).size(), 2u);
  EXPECT_FALSE(VA::blocks(v)[1].hasImg);
  v.commitPoints();  // the state change had no point: its block goes
  EXPECT_EQ(VA::blocks(v).size(), 1u);
}

TEST(VectorImage, PushAndPopRestoreTheStateByTheSameRule) {
  const Texture2d tex = fakeTexture(TextureFormat::RGBA8);
  VectorImage v;
  v.beginPaint(true, 10, 10);
  // The id is the number of states saved before the call, so the first push gives 0 and the second
  // gives 1.
  const std::size_t first = v.pushState();
  EXPECT_EQ(first, 0u);
  v.setState(PaintDevice::TexPtr(tex), kInk, TextureFormat::RGBA8, ClampMode::Repeat);
  v.setBlend(PaintDevice::Add);
  v.addPoint(PaintDevice::Point());
  const std::size_t second = v.pushState();
  EXPECT_EQ(second, 1u);
  // The first block already holds a point, so this change opens a second one. The point after it
  // keeps that block from being rewritten by the restore below.
  v.setTopology(Topology::Lines);
  v.addPoint(PaintDevice::Point());
  ASSERT_EQ(VA::blocks(v).size(), 2u);

  // An id never returned changes nothing.
  v.popState(7);
  EXPECT_EQ(VA::blocks(v).size(), 2u);
  EXPECT_EQ(VA::states(v).size(), 2u);

  v.popState(first);  // back to the default state: a new block, and both saved states dropped
  ASSERT_EQ(VA::blocks(v).size(), 3u);
  EXPECT_EQ(VA::blocks(v)[2].tp, Topology::Triangles);
  EXPECT_EQ(VA::blocks(v)[2].blend, PaintDevice::NoBlend);
  EXPECT_FALSE(VA::blocks(v)[2].hasImg);
  EXPECT_TRUE(VA::states(v).empty());
  v.popState(first);  // dropped: nothing
  EXPECT_EQ(VA::blocks(v).size(), 3u);

  // Restoring the state that is already current changes nothing.
  const std::size_t id = v.pushState();
  // The saved state equals the current one, so even the empty third block stays as it is.
  v.popState(id);
  EXPECT_EQ(VA::blocks(v).size(), 3u);

  // A clear drops saved states and locked sprites.
  TextureAtlas atlas;
  std::uint8_t px[4] = {1, 2, 3, 4};
  v.setState(atlas.load(px, 2, 2, TextureFormat::R8), kInk);
  v.pushState();
  v.clear();
  EXPECT_TRUE(VA::states(v).empty());
  EXPECT_EQ(VA::lockedSprites(v), 0u);
  // The id 0 was valid before the clear. Now it finds no saved state, and the single block left by
  // clear stays.
  v.popState(0);
  EXPECT_EQ(VA::blocks(v).size(), 1u);
}

TEST(VectorImage, APainterFillsOneBlockPerState) {
  VectorImage v;
  TextureAtlas atlas;
  PaintEvent e(v, atlas, 100u, 100u);
  {
    // The inner scope ends the painter before the blocks are read, and the paint scope is expected
    // to be back at 0 after it.
    Painter p(e, Painter::Clear);
    p.setBrush(Brush(Color(1, 0, 0, 1), PaintDevice::NoBlend));
    p.drawRect(0, 0, 10, 10);
    p.drawRect(10, 0, 10, 10);
    p.setBrush(Brush(Color(0, 1, 0, 0.5f), PaintDevice::Alpha));
    p.drawRect(0, 10, 10, 10);
    p.setPen(Pen(Color(0, 0, 1, 1), PaintDevice::Alpha, 1));
    p.drawLine(0, 50, 50, 50);
  }
  const auto& blocks = VA::blocks(v);
  ASSERT_EQ(blocks.size(), 3u);
  // Each rectangle takes 6 points as two triangles. The two opaque ones share a block of 12, the
  // blended one adds 6, and so the line starts at 12 + 6 = 18.
  EXPECT_EQ(blocks[0].size, 12u);
  EXPECT_EQ(blocks[1].blend, PaintDevice::Alpha);
  EXPECT_EQ(blocks[1].size, 6u);
  EXPECT_EQ(blocks[2].tp, Topology::Lines);
  EXPECT_EQ(blocks[2].begin, 18u);
  EXPECT_EQ(VA::scope(v), 0u);
}

TEST(VectorImage, LoadParsesSvgAndKeepsNothing) {
  vantor_kit::TempDir dir;
  const std::string good = dir.write(
      "icon.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect x='2' y='2' width='20' "
      "height='20' fill='red'/></svg>");
  const std::string bad     = dir.write("notes.svg", "this is not a document <<<");
  const std::string unclosed = dir.write("cut.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect");

  // Gives an image something to lose: a size, a point, a saved state and an open paint scope. A
  // load that touched any of the checked ones would show.
  const auto painted = [] {
    auto v = std::make_unique<VectorImage>();
    v->beginPaint(true, 30, 40);
    v->setBlend(PaintDevice::Add);
    v->addPoint(PaintDevice::Point());
    v->pushState();
    return v;
  };
  // Three ways to fail: text that is no SVG, a document cut off inside a tag and a path with no
  // file. The image must come through each with its point, size and scope intact.
  for (const std::string& path : {bad, unclosed, dir.file("missing.svg")}) {
    auto v = painted();
    EXPECT_FALSE(v->load(path.c_str())) << path;
    EXPECT_EQ(VA::points(*v), 1u) << path;
    EXPECT_EQ(v->w(), 30u) << path;
    EXPECT_EQ(VA::scope(*v), 1u) << path;
  }
  EXPECT_FALSE(painted()->load(nullptr));

  auto v = painted();
  EXPECT_TRUE(v->load(good.c_str()));
  EXPECT_TRUE(VA::blocks(*v).empty());
  EXPECT_EQ(VA::points(*v), 0u);
  EXPECT_TRUE(VA::states(*v).empty());
  // A successful load empties the image, and the size becomes 0 rather than the 24 of the
  // document.
  EXPECT_EQ(v->w(), 0u);
  EXPECT_EQ(v->h(), 0u);
  EXPECT_EQ(VA::scope(*v), 0u);
}

}  // namespace
