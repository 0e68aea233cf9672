/*
 * Checks how a recorded VectorImage becomes GPU draw calls, with a fake backend that logs calls
 * instead of a real GPU. Points are added to the image directly or through a Painter, Mesh::update
 * turns them into a vertex buffer and a list of draw blocks, and Mesh::draw replays those blocks
 * into an encoder. The tests then compare the blocks, the logged lines and the recorded bindings
 * with exact values. The log gathers calls from the whole life of the backend, so it is cleared
 * just before the step under test.
 */
#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;
using vantor_kit::FakeBackend;
using Lines = std::vector<std::string>;

namespace {

// The same color goes into each case, so only image, topology and blend tell the blocks apart.
const Color kInk(1, 1, 1, 1);

// The tests look at the format, not at the pixels, so the pixmap is never filled with a pattern.
Texture2d textureOf(Device& dev, TextureFormat frm) {
  Pixmap pm(2, 2, frm);
  return dev.texture(pm, false);
}

// A default point is enough where only the number of vertices counts. Adding it also closes the
// current state: a later state change has to open a new block instead of altering this one.
void point(VectorImage& v) {
  v.addPoint(PaintDevice::Point());
}

TEST(VectorImageMesh, PipelinesByImageTopologyAndBlend) {
  FakeBackend api;
  Device dev{api};
  const Texture2d tex = textureOf(dev, TextureFormat::RGBA8);
  const Builtin& b    = dev.builtin();
  struct Case {
    bool img;
    Topology tp;
    PaintDevice::Blend blend;
    const RenderPipeline* want;
  };
  // Points expect the pen pipelines, just as lines do. Neighbouring rows differ in at least one of
  // the three inputs; two equal rows in a row could merge into one block and break the size check
  // below.
  const Case cases[] = {
      {true, Topology::Triangles, PaintDevice::NoBlend, &b.texture2d().brush},
      {true, Topology::Triangles, PaintDevice::Alpha, &b.texture2d().brushB},
      {true, Topology::Triangles, PaintDevice::Add, &b.texture2d().brushA},
      {true, Topology::Lines, PaintDevice::NoBlend, &b.texture2d().pen},
      {true, Topology::Lines, PaintDevice::Alpha, &b.texture2d().penB},
      {true, Topology::Points, PaintDevice::Add, &b.texture2d().penA},
      {false, Topology::Triangles, PaintDevice::NoBlend, &b.empty().brush},
      {false, Topology::Triangles, PaintDevice::Alpha, &b.empty().brushB},
      {false, Topology::Triangles, PaintDevice::Add, &b.empty().brushA},
      {false, Topology::Points, PaintDevice::NoBlend, &b.empty().pen},
      {false, Topology::Lines, PaintDevice::Alpha, &b.empty().penB},
      {false, Topology::Lines, PaintDevice::Add, &b.empty().penA},
  };
  VectorImage v;
  v.beginPaint(true, 8, 8);
  for (const Case& c : cases) {
    v.setState(c.img ? PaintDevice::TexPtr(tex) : PaintDevice::TexPtr(), kInk, TextureFormat::RGBA8,
               ClampMode::Repeat);
    v.setTopology(c.tp);
    v.setBlend(c.blend);
    point(v);
  }
  VectorImage::Mesh mesh;
  // The pipeline is chosen here, not at draw time: the blocks are compared without any encoder.
  mesh.update(dev, v, BufferHeap::Upload);
  ASSERT_EQ(mesh.drawBlocks().size(), std::size(cases));
  // Addresses are compared, so a block must point at the device's own builtin pipeline; an equal
  // copy would not do.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(mesh.drawBlocks()[i].pipeline, cases[i].want) << i;
}

TEST(VectorImageMesh, UpdateReusesTheBufferForTheSameCount) {
  FakeBackend api;
  Device dev{api};
  VectorImage v;
  v.beginPaint(true, 8, 8);
  for (int i = 0; i < 5; ++i) point(v);
  VectorImage::Mesh mesh;
  api.log.clear();
  mesh.update(dev, v, BufferHeap::Upload);
  // Five vertices of 36 bytes make 180. Upload is logged as heap=1.
  EXPECT_EQ(api.log.with("createBuffer"), (Lines{"createBuffer buf1 size=180 usage=42 heap=1 data"}));
  EXPECT_EQ(mesh.vertices().size(), 5u);

  v.clear();
  for (int i = 0; i < 5; ++i) point(v);
  api.log.clear();
  mesh.update(dev, v, BufferHeap::Upload);
  EXPECT_TRUE(api.log.with("createBuffer").empty()) << "the same count is rewritten in place";

  // A sixth point changes the count, so a second buffer of 6 * 36 = 216 bytes is expected. The log
  // was not cleared again, which is fine because the update before it created nothing.
  point(v);
  mesh.update(dev, v, BufferHeap::Device);
  EXPECT_EQ(api.log.with("createBuffer"), (Lines{"createBuffer buf2 size=216 usage=42 heap=0 data"}));

  // An image without points still keeps one block, so the number of blocks alone doesn't say
  // whether there is something to draw.
  v.clear();
  mesh.update(dev, v, BufferHeap::Upload);
  EXPECT_TRUE(mesh.vertices().isEmpty());
  EXPECT_EQ(mesh.drawBlocks().size(), 1u);
}

// Five rectangles of six vertices each go in, with a different brush each time, followed by a
// block that stays empty.
TEST(VectorImageMesh, DrawBindsByFormatAndSkipsEmptyBlocks) {
  FakeBackend api;
  Device dev{api};
  TextureAtlas atlas(dev);
  const Texture2d r8 = textureOf(dev, TextureFormat::R8), rg16 = textureOf(dev, TextureFormat::RG16),
                  rgba = textureOf(dev, TextureFormat::RGBA8);
  const std::uint8_t grey[4] = {1, 2, 3, 4};
  const Sprite spr           = atlas.load(grey, 2, 2, TextureFormat::R8);

  VectorImage v;
  {
    PaintEvent e(v, atlas, 64u, 64u);
    Painter p(e, Painter::Clear);
    p.setBrush(Brush(Color(1, 0, 0, 1), PaintDevice::NoBlend));
    p.drawRect(0, 0, 4, 4);
    p.setBrush(Brush(r8, PaintDevice::Alpha, ClampMode::ClampToEdge));
    p.drawRect(0, 0, 4, 4);
    p.setBrush(Brush(rg16, PaintDevice::Alpha, ClampMode::MirroredRepeat));
    p.setBrush(Brush(rgba, PaintDevice::Alpha, ClampMode::Repeat));  // before any point: taken in place
    p.drawRect(0, 0, 4, 4);
    p.setBrush(Brush(rg16, PaintDevice::Add, ClampMode::MirroredRepeat));
    p.drawRect(0, 0, 4, 4);
    p.setBrush(Brush(spr, PaintDevice::Alpha));
    p.drawRect(0, 0, 2, 2);
  }
  v.setBlend(PaintDevice::NoBlend);  // a trailing block without points
  VectorImage::Mesh mesh;
  mesh.update(dev, v, BufferHeap::Upload);
  // Five blocks with points and the empty one at the end. The rg16 brush that was replaced before
  // any drawing adds none.
  ASSERT_EQ(mesh.drawBlocks().size(), 6u);

  auto target = dev.attachment(TextureFormat::RGBA8, 64, 64);
  auto cmd    = dev.commandBuffer();
  api.log.clear();
  api.boundMappings.clear();
  api.boundSamplers.clear();
  {
    // The encoder lives in its own scope, so it has ended before the log is read.
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({{target, Vec4(0, 0, 0, 1), Preserve}});
    mesh.draw(enc);
  }
  const Lines draws = api.log.with("draw");
  ASSERT_EQ(draws.size(), 5u);
  // Each rectangle is two triangles, so the block starts advance by 6, and the vertices of all
  // blocks share one buffer.
  const std::vector<std::string> ranges = {"first=0 count=6", "first=6 count=6", "first=12 count=6",
                                           "first=18 count=6", "first=24 count=6"};
  for (std::size_t i = 0; i < draws.size(); ++i) {
    EXPECT_NE(draws[i].find("stride=36"), std::string::npos) << draws[i];
    EXPECT_NE(draws[i].find(ranges[i]), std::string::npos) << draws[i];
    EXPECT_NE(draws[i].find("inst=0+1"), std::string::npos) << draws[i];
  }
  // The two alpha-blended textured blocks share a pipeline: the encoder binds it once.
  EXPECT_EQ(api.log.count("setPipeline"), 4u);

  using S = ComponentSwizzle;
  // The expected list follows the textured blocks in drawing order: R8, RGBA8, RG16, then the
  // sprite. One channel is spread to grey; with two, the second becomes alpha.
  const ComponentMapping grey3{S::R, S::R, S::R, S::Identity}, greyAlpha{S::R, S::R, S::R, S::G};
  ASSERT_EQ(api.boundMappings.size(), 4u) << "the untextured block binds nothing";
  EXPECT_EQ(api.boundMappings[0], grey3);
  EXPECT_EQ(api.boundMappings[1], ComponentMapping());
  EXPECT_EQ(api.boundMappings[2], greyAlpha);
  EXPECT_EQ(api.boundMappings[3], ComponentMapping()) << "atlas pages are RGBA8";
  Sampler edge = Sampler::bilinear();
  edge.uClamp = edge.vClamp = ClampMode::ClampToEdge;
  EXPECT_EQ(api.boundSamplers[0], edge) << "u and v take the clamp, w stays";
  EXPECT_EQ(api.boundSamplers[3], Sampler::bilinear());

  // The sprite block holds the page texture and the sprite.
  const auto& last = mesh.drawBlocks()[4];
  EXPECT_EQ(last.format, TextureFormat::RGBA8);
  EXPECT_EQ(last.sprite.pageId(), spr.pageId());
  EXPECT_FALSE(last.texture.isEmpty());
}

}  // namespace
