#include "rendererfakefixture.h"
#include "scenedrawingfixture.h"

#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "graphics/swrasterizer.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Vantor::Vec3;
using V = SwRasterizer::Vertex;

TEST(SwrPacking, ColourIsRoundedFiveSixFiveAndDepthTruncatedAboveIt) {
  struct Case {
    Vec3 c;
    uint32_t want;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0x0000},           {{1, 1, 1}, 0xFFFF},           {{1, 0, 0}, 0xF800},
      {{0, 1, 0}, 0x07E0},           {{0, 0, 1}, 0x001F},           {{2, -1, 7}, 0xF81F},  // clamped
      // 0.5 × 31 = 15.5 rounds up, 0.5 × 63 = 31.5 too; 0.48 × 31 = 14.88 and 0.49 × 63 = 30.87 round up.
      {{0.5f, 0.5f, 0.5f}, (16u << 11) | (32u << 5) | 16u},
      {{0.48f, 0.49f, 0.01f}, (15u << 11) | (31u << 5) | 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c.x << " " << c.c.y << " " << c.c.z);
    EXPECT_EQ(SwRasterizer::packColor(c.c), c.want);
    EXPECT_EQ(SwRasterizer::packDepthColor(0.f, c.c), c.want);
  }
  EXPECT_EQ(SwRasterizer::packDepthColor(1.f, Vec3(0, 0, 0)), 0xFFFF0000u);
  // (1 - 0.2) × 65,535 truncated, not rounded.
  EXPECT_EQ(SwRasterizer::packDepthColor(1.f - 0.2f, Vec3(0, 0, 0)) >> 16, 52428u);
  EXPECT_EQ(SwRasterizer::packDepthColor(0.99999f, Vec3(0, 0, 0)) >> 16, 65534u);
}

TEST(SwrCoverage, EdgeFunctionsDecideCoverageAndWeights) {
  // Counter-clockwise in pixel space (y down): positive area.
  const V a{0, 0, 0.25f}, b{0, 8, 0.25f}, c{8, 0, 0.25f};
  EXPECT_FLOAT_EQ(SwRasterizer::edgeFunction({a.x, a.y}, {b.x, b.y}, {c.x, c.y}), 64.f);
  struct Case {
    int32_t x, y;
    bool covered;
  };
  // Pixel centres: (3.5, 3.5) inside, (4.5, 3.5) on the hypotenuse x + y = 8 (covered: ≥ 0),
  // (4.5, 4.5) outside, (7.5, 0.5) on it too.
  const Case cases[] = {{0, 0, true},  {3, 3, true}, {4, 3, true},
                        {4, 4, false}, {7, 0, true}, {8, 0, false}, {-1, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    Vec3 bary;
    float z = -1;
    EXPECT_EQ(SwRasterizer::cover(a, b, c, k.x, k.y, bary, z), k.covered);
    if (!k.covered) continue;
    EXPECT_NEAR(bary.x + bary.y + bary.z, 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(z, 0.25f);
  }
  Vec3 bary;
  float z = 0;
  ASSERT_TRUE(SwRasterizer::cover(a, b, c, 0, 0, bary, z));
  EXPECT_FLOAT_EQ(bary.y, 0.5f / 8);  // the weight of b grows with y
  EXPECT_FLOAT_EQ(bary.z, 0.5f / 8);
  // The same triangle turned the other way round has a negative area and covers nothing.
  EXPECT_FALSE(SwRasterizer::cover(a, c, b, 0, 0, bary, z));
  // Depths outside [0, 1] are not drawn.
  EXPECT_FALSE(SwRasterizer::cover({0, 0, 1.5f}, {0, 8, 1.5f}, {8, 0, 1.5f}, 0, 0, bary, z));
  EXPECT_FALSE(SwRasterizer::cover({0, 0, -0.1f}, {0, 8, -0.1f}, {8, 0, -0.1f}, 0, 0, bary, z));
}

TEST(SwrCoverage, RasterisersKeepTheNearestOrTheLastTriangle) {
  auto tri = [](float z) { return std::array<V, 3>{V{0, 0, z}, V{0, 16, z}, V{16, 0, z}}; };
  const auto near = tri(0.2f), far = tri(0.5f);

  // Immediate: the atomic maximum of the inverted depth keeps the nearer one in either order; a
  // pixel outside every triangle keeps 0; a back face draws nothing.
  for (bool nearFirst : {true, false}) {
    SwRasterizer::Image img(16, 16);
    const auto& first = nearFirst ? near : far;
    const auto& second = nearFirst ? far : near;
    SwRasterizer::drawImmediate(img, first[0], first[1], first[2]);
    SwRasterizer::drawImmediate(img, second[0], second[1], second[2]);
    EXPECT_EQ(img.at(1, 1) >> 16, 52428u) << nearFirst;
    EXPECT_EQ(img.at(15, 15), 0u);
  }
  SwRasterizer::Image back(16, 16);
  SwRasterizer::drawImmediate(back, near[0], near[2], near[1]);
  for (uint32_t v : back.px) EXPECT_EQ(v, 0u);

  // The rectangle is clamped to the image: a triangle reaching past it draws only inside.
  SwRasterizer::Image clipped(4, 4);
  SwRasterizer::drawImmediate(clipped, V{-8, -8, 0.5f}, V{-8, 40, 0.5f}, V{40, -8, 0.5f});
  for (uint32_t v : clipped.px) EXPECT_EQ(v >> 16, uint32_t(0.5f * 65535.f));

  // Tiled: from the tile's clear value the last covering triangle wins without a depth test.
  SwRasterizer::Image tile(16, 16, SwRasterizer::packDepthColor(1, Vec3(0, 0, 0)));
  SwRasterizer::drawTiled(tile, near[0], near[1], near[2]);
  SwRasterizer::drawTiled(tile, far[0], far[1], far[2]);
  EXPECT_EQ(tile.at(1, 1) >> 16, uint32_t(0.5f * 65535.f));
  EXPECT_EQ(tile.at(15, 15), 0xFFFF0000u);
}

TEST(SwrPacking, BlitShowsTheLowHalfOrNothing) {
  EXPECT_EQ(SwRasterizer::blitColor(0), Vantor::Vec4(0, 0, 0, 0));
  EXPECT_EQ(SwRasterizer::blitColor(0xFFFF0000u), Vantor::Vec4(0, 0, 0, 1));
  EXPECT_EQ(SwRasterizer::blitColor(0x1234F800u), Vantor::Vec4(1, 0, 0, 1));
  EXPECT_EQ(SwRasterizer::blitColor(SwRasterizer::packColor(Vec3(0, 1, 1))), Vantor::Vec4(0, 1, 1, 1));
}

// The debug blit is the one program of the software rasteriser without bindless arrays, so it runs
// here: it shows the stored colours and leaves the image cleared for the next frame.
TEST_F(SceneDrawingGpu, SwrBlitShowsTheStoredColourAndClearsTheImage) {
  const uint32_t W = 4, H = 2;
  const std::vector<uint32_t> stored = {0,           0xFFFF0000u, 0x0000F800u, 0x000007E0u,
                                        0x1234001Fu, 0xFFFFFFFFu, SwRasterizer::packDepthColor(0.3f, Vec3(0.5f, 0.5f, 0.5f)),
                                        SwRasterizer::packColor(Vec3(1, 1, 0))};
  Vantor::StorageImage img  = dev->image2d(Vantor::TextureFormat::R32U, W, H);
  Vantor::StorageBuffer src = dev->ssbo(stored.data(), stored.size() * 4);
  Vantor::Attachment out    = dev->attachment(Vantor::TextureFormat::RGBA8, W, H);

  const Vantor::ComputePipeline fill = dev->pipeline(
      dev->shader(TestShader::u32_image_fill_comp_sprv.data, TestShader::u32_image_fill_comp_sprv.len));
  Vantor::RenderState st;
  st.setZTestMode(Vantor::RenderState::ZTestMode::Always);
  st.setZWriteEnabled(false);
  st.setCullFaceMode(Vantor::RenderState::CullMode::Back);
  const Vantor::RenderPipeline blit = dev->pipeline(
      Vantor::Topology::Triangles, st,
      dev->shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len),
      dev->shader(MorrakShader::vbuffer_blit_frag_sprv.data, MorrakShader::vbuffer_blit_frag_sprv.len));
  run([&](auto& enc) {
    enc.setFramebuffer({});
    enc.setBinding(0, img, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, src);
    enc.setPipeline(fill);
    enc.dispatchThreads(W, H, 1);
  });
  // What the program declares besides the image; it reads none of it.
  auto sceneUbo = dev->ubo(SceneGlobals::UboGlobal());
  Vantor::Pixmap rgba(1, 1, Vantor::TextureFormat::RGBA8), u32(1, 1, Vantor::TextureFormat::R32U),
      f32(1, 1, Vantor::TextureFormat::R32F);
  const Vantor::Texture2d diffuse = dev->texture(rgba, false), normals = dev->texture(u32, false),
                          depth = dev->texture(f32, false);
  run([&](auto& enc) {
    enc.setFramebuffer({{out, Vantor::Vec4(0.5f, 0.5f, 0.5f, 0.5f), Vantor::Preserve}});
    enc.setBinding(0, img, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, sceneUbo);
    enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
    enc.setBinding(3, normals, Vantor::Sampler::nearest());
    enc.setBinding(4, depth, Vantor::Sampler::nearest());
    enc.setPipeline(blit);
    enc.draw(nullptr, 0, 3);
  });

  const Vantor::Pixmap shown = dev->readPixels(out);
  const auto* px             = static_cast<const uint8_t*>(shown.data());
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "pixel " << i << " stored 0x" << std::hex << stored[i]);
    const Vantor::Vec4 want = SwRasterizer::blitColor(stored[i]);
    const float got[4]      = {px[i * 4] / 255.f, px[i * 4 + 1] / 255.f, px[i * 4 + 2] / 255.f, px[i * 4 + 3] / 255.f};
    EXPECT_NEAR(got[0], want.x, 1.f / 255);
    EXPECT_NEAR(got[1], want.y, 1.f / 255);
    EXPECT_NEAR(got[2], want.z, 1.f / 255);
    EXPECT_NEAR(got[3], want.w, 1.f / 255);
  }
  const Vantor::Pixmap after = dev->readPixels(img);
  const auto* v              = static_cast<const uint32_t*>(after.data());
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(v[i], 0u) << "pixel " << i;
}

namespace {

// A renderer over the fake backend, started with a software-rendering preset and bindless drawing
// (which the fake's descriptor indexing allows), recording the scene frame of a world view.
class SwrFake : public RendererFakeFixture {
 protected:
  void build(uint32_t preset, bool bindless = true) {
    api.props.descriptors.nonUniformIndexing = true;
    api.props.descriptors.maxTexture         = 100000;
    api.props.descriptors.maxStorage         = 100000;
    api.gpus                                 = {api.props};
    // The preset is fixed at start and no setting selects it; the game object's own copy is what
    // the renderer and its pipelines read.
    startRenderer({"-bl", bindless ? "1" : "0"}, game_kit::triangleLandscape(), Vantor::IVec3(32, 32, 1),
                  [&] { const_cast<Morrak::Options&>(Morrak::options()).swRenderingPreset = preset; });
  }
  static bool hasMarker(const std::vector<std::string>& lines, const std::string& marker) {
    for (const auto& l : lines)
      if (l == "marker " + marker) return true;
    return false;
  }
};

}  // namespace

TEST_F(SwrFake, PresetsChooseTheProgramAndItsDispatchShape) {
  struct Row {
    uint32_t preset;
    bool program;    // a compute program is built for the preset
    std::string dispatch;  // the last command of the step; empty when nothing is dispatched
  };
  // 640 x 480: 5 x 4 tiles of 128; per pixel in groups of 32 x 32: 20 x 15.
  const Row rows[] = {{1, true, "dispatch CLUSTERSx1x1"}, {2, true, "dispatch 5x4x1"}, {3, true, "dispatch 20x15x1"},
                      {4, false, ""}, {7, false, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.preset);
    TearDown();
    build(r.preset);
    EXPECT_TRUE(renderer->currentSettings().swrEnabled);
    EXPECT_EQ(Shaders::inst().swRendering.isEmpty(), !r.program);
    EXPECT_FALSE(Shaders::inst().swRenderingDbg.isEmpty());
    // The point-light shading takes the last light of the list; the handle keeps it alive.
    LightGroup::Light light;
    if (r.preset == 3) {
      skarda::LightPreset p;
      p.preset = "SWR";
      p.range  = 500;
      light    = view->gLights->add(p);
    }

    // The light list reaches the scene with the frame that made it: the second frame is steady.
    frame();
    const std::vector<std::string> lines = frame();
    const std::vector<std::string> s     = step(lines, "SW-rendering");
    ASSERT_GE(s.size(), 10u) << testing::PrintToString(s);
    // The output image, the main view's block, the normals and depth, the clusters, the three
    // bucket arrays and the sampler, then the push block.
    const std::vector<std::string> ids = {"bind 0 ", "bind 1 ", "bind 2 ", "bind 3 ", "bind 4 ",
                                          "bind 5 ", "bind 6 ", "bind 7 ", "bind 8 sampler"};
    size_t at = 0;
    for (const auto& l : s)
      if (at < ids.size() && l.rfind(ids[at], 0) == 0) ++at;
    EXPECT_EQ(at, ids.size()) << testing::PrintToString(s);
    EXPECT_EQ(countPrefix(s, "setPushData 12"), 1u);
    EXPECT_EQ(countPrefix(s, "bind 9 ") + countPrefix(s, "bind 10 "), r.preset == 3 ? 2u : 0u);
    if (r.dispatch.empty()) {
      EXPECT_EQ(countPrefix(s, "dispatch"), 0u) << testing::PrintToString(s);
      EXPECT_EQ(countPrefix(s, "setComputePipeline"), 0u);
    } else {
      std::string want = r.dispatch;
      const size_t clusters =
          view->clusters()->ssbo().byteSize() / sizeof(DrawClusters::Cluster);
      if (auto p = want.find("CLUSTERS"); p != std::string::npos) want.replace(p, 8, std::to_string(clusters));
      EXPECT_EQ(s.back(), want) << testing::PrintToString(s);
      EXPECT_EQ(countPrefix(s, "dispatch"), 1u);
    }

    // The debug view follows the translucent objects in the same pass, over the image just drawn.
    const std::vector<std::string> dbg = step(lines, "SWR-dbg");
    const std::vector<std::string> want = {"bind 1 ", "bind 2 ", "bind 3 ", "bind 4 ", "setPipeline", "draw"};
    ASSERT_GE(dbg.size(), want.size() + 1) << testing::PrintToString(dbg);
    EXPECT_EQ(dbg[0].substr(0, 7), "bind 0 ");
    EXPECT_EQ(dbg[0], s[0]) << "the same image";
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(dbg[i + 1].rfind(want[i], 0), 0u) << dbg[i + 1];
  }
}

TEST_F(SwrFake, WithoutAPresetOrBindlessArraysNothingIsRecorded) {
  build(0);
  EXPECT_FALSE(renderer->currentSettings().swrEnabled);
  EXPECT_TRUE(Shaders::inst().swRendering.isEmpty());
  EXPECT_TRUE(Shaders::inst().swRenderingDbg.isEmpty());
  std::vector<std::string> lines = frame();
  EXPECT_FALSE(hasMarker(lines, "SW-rendering"));
  EXPECT_FALSE(hasMarker(lines, "SWR-dbg"));

  // Without bindless drawing the programs could reach no mesh: the step binds nothing; the blit
  // still shows (and clears) the image.
  TearDown();
  build(1, false);
  frame();
  lines = frame();
  ASSERT_TRUE(hasMarker(lines, "SW-rendering"));
  EXPECT_EQ(step(lines, "SW-rendering"), std::vector<std::string>{});
  EXPECT_TRUE(hasMarker(lines, "SWR-dbg"));
}

TEST_F(SwrFake, PointLightShadingNeedsALight) {
  build(3);
  frame();
  const std::vector<std::string> s = step(frame(), "SW-rendering");
  EXPECT_EQ(countPrefix(s, "bind 8 sampler"), 1u);
  EXPECT_EQ(countPrefix(s, "bind 9 "), 0u);
  EXPECT_EQ(countPrefix(s, "dispatch"), 0u) << testing::PrintToString(s);
}
