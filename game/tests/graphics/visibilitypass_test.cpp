#include "visualobjects_fixture.h"

#include "graphics/hizpyramid.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// An orthographic box: x and y in [-10, 10], z in [-100, 100].
Matrix4x4 box() {
  const float m[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
  return Matrix4x4(m);
}

// The culling passes over the device: a world-space object whose meshlets lie inside, outside, are
// disabled, or reach behind the near plane.
class VisibilityPassGpu : public SceneDrawingGpu {
 protected:
  // The commands' split by bucket is what these cases count: bindless materials share one bucket
  // (on a device that has them, as Mesa 25's lavapipe does), so the bound path is asked for.
  std::vector<std::string> extraArgs() const override { return {"-bl", "0"}; }
  void SetUp() override {
    SceneDrawingGpu::SetUp();
    const Vantor::Shader vs = dev->shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len);
    const Vantor::Shader fs = dev->shader(MorrakShader::copy_frag_sprv.data, MorrakShader::copy_frag_sprv.len);
    draw = std::make_unique<Vantor::RenderPipeline>(
        dev->pipeline(Vantor::Topology::Triangles, Vantor::RenderState(), vs, fs));
    DrawCommandsAccess::setSource([this](const Material&, DrawCommands::Type, uint8_t, bool) { return draw.get(); });
    Vantor::Pixmap pm(1, 1, Vantor::TextureFormat::RGBA8);
    tex   = dev->texture(pm, false);
    scene = std::make_unique<SceneGlobals>();
    store = std::make_unique<VisualObjects>(*scene, std::make_pair(Vec3(), Vec3()));
  }
  void TearDown() override {
    dev->waitIdle();
    store.reset();
    scene.reset();
    draw.reset();
    DrawCommandsAccess::setSource({});
    SceneDrawingGpu::TearDown();
  }

  void run() {
    SceneGlobals& sg = *scene;
    sg.frustrum[SceneGlobals::V_Main].make(box(), 320, 180);
    sg.frustrum[SceneGlobals::V_HiZ].make(box(), 320, 180);
    sg.uboGlobalCpu.view        = Matrix4x4::mkIdentity();
    sg.uboGlobalCpu.viewProject = box();
    sg.uboGlobalCpu.project = Matrix4x4::mkIdentity();
    // Nearest depths below the pyramid's range pass against any pyramid.
    sg.uboGlobalCpu.project[2][2] = 0.5f;
    sg.uboGlobalCpu.screenRes     = Vantor::Point(320, 180);
    sg.uboGlobalCpu.hiZTileSize   = Vantor::Point(8, 8);
    sg.znear                      = 0.1f;
    sg.commitUbo(0);
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      if (occluders != nullptr) {
        HiZPyramid::build(enc, *occluders, *pyramid, *counters);
        sg.setHiZ(Vantor::textureCast(*pyramid));
      }
      store->prepareGlobals(enc, 0);
      sg.prepareGlobals(enc, 0);
      store->visibilityPass(enc, 0);
      store->visibilityPass(enc, 1);
    }
    store->postFrameupdate();
    dev->submit(cmd).wait();
  }

  std::vector<DrawCommands::IndirectCmd> records(SceneGlobals::VisCamera v) {
    const DrawCommands& dc = store->commands();
    std::vector<DrawCommands::IndirectCmd> out(dc.commands().size());
    dev->readBytes(dc.view(v).indirectCmd, out.data(), out.size() * sizeof(out[0]));
    return out;
  }
  std::vector<Vantor::BasicPoint<uint32_t, 4>> payload(SceneGlobals::VisCamera v, size_t n) {
    std::vector<Vantor::BasicPoint<uint32_t, 4>> out(n);
    dev->readBytes(store->commands().view(v).visClusters, out.data(), n * 16);
    return out;
  }

  std::unique_ptr<Vantor::RenderPipeline> draw;
  Vantor::Texture2d tex;
  // When set, the main view is culled against the pyramid of this depth buffer (320 x 180).
  const Vantor::Texture2d* occluders = nullptr;
  std::unique_ptr<Vantor::StorageImage> pyramid;
  std::unique_ptr<Vantor::StorageImage> counters;
  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<VisualObjects> store;
};

}  // namespace

TEST_F(VisibilityPassGpu, SurvivingMeshletsLandInTheirCommandsSlice) {
  StaticMesh land;
  Material mat;
  mat.alpha = Material::Solid;
  mat.tex   = &tex;
  const std::vector<PackedMesh::Cluster> spheres = {
      {Vec3(0, 0, 50), 1},    // inside
      {Vec3(50, 0, 50), 1},   // beside the box
      {Vec3(0, 0, 50), 0},    // disabled
      {Vec3(0, 0, 0.5f), 2},  // reaches behind the near plane: whole screen, nearest depth
      {Vec3(9, 0, -99), 1.5f},  // in a corner, still touching
  };
  VisualObjects::Item item =
      store->get(land, mat, 192 * 2, 192 * spheres.size(), spheres.data(), DrawCommands::Landscape);
  ASSERT_FALSE(item.isEmpty());
  run();

  const auto main = records(SceneGlobals::V_Main);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].vertexCount, 192u);
  ASSERT_EQ(main[0].instanceCount, 3u);
  auto got = payload(SceneGlobals::V_Main, 3);
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.y < b.y; });
  const uint32_t want[] = {2, 5, 6};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].x, DrawClusters::noInstance) << i;
    EXPECT_EQ(got[i].y, want[i]) << i;
    EXPECT_EQ(got[i].z, 0u) << i;
    EXPECT_EQ(got[i].w, 0u) << i;
  }
  // The occluder view keeps world-space meshlets whatever their size.
  EXPECT_EQ(records(SceneGlobals::V_HiZ)[0].instanceCount, 3u);
}

TEST_F(VisibilityPassGpu, TheOccluderViewDropsSmallInstancesButKeepsLandscape) {
  StaticMesh rock, land;
  rock.bbox.assign(std::make_pair(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
  Material mat;
  mat.alpha = Material::Solid;
  mat.tex   = &tex;
  // A unit box at the centre covers a 2 x 1 texel rectangle of the 40 x 23 pyramid texels.
  VisualObjects::Item small = store->get(rock, mat, 0, 192, true);
  Matrix4x4 at = Matrix4x4::mkIdentity();
  at.translate(0, 0, 50);
  small.setObjMatrix(at);
  // Twenty times larger: 40 texels wide.
  StaticMesh wall;
  wall.bbox.assign(std::make_pair(Vec3(-8, -8, -0.5f), Vec3(8, 8, 0.5f)));
  VisualObjects::Item big = store->get(wall, mat, 0, 192, true);
  big.setObjMatrix(at);
  const std::vector<PackedMesh::Cluster> tiny = {{Vec3(0, 0, 50), 0.01f}};
  VisualObjects::Item ground = store->get(land, mat, 0, 192, tiny.data(), DrawCommands::Landscape);
  run();

  // Three commands: the small and the big rock share pipelines but not their buckets.
  const auto hiz  = records(SceneGlobals::V_HiZ);
  const auto main = records(SceneGlobals::V_Main);
  ASSERT_EQ(hiz.size(), 3u);
  EXPECT_EQ(hiz[0].instanceCount, 0u);  // small rock
  EXPECT_EQ(hiz[1].instanceCount, 1u);  // big rock
  EXPECT_EQ(hiz[2].instanceCount, 1u);  // landscape
  // The main view has no size filter.
  EXPECT_EQ(main[0].instanceCount, 1u);
  EXPECT_EQ(main[1].instanceCount, 1u);
  EXPECT_EQ(main[2].instanceCount, 1u);
  // An instance's entry names its record.
  const auto entry = payload(SceneGlobals::V_Main, 1);
  EXPECT_NE(entry[0].x, DrawClusters::noInstance);
}

// Objects that cover many tiles of the pyramid are tested on one of its upper levels: the one
// before a far background stays, the one behind a nearer wall goes. The screen's left half holds a
// wall at depth 0.96, its right half nothing (the far plane); both objects lie at depth 0.97 to
// 0.98 and are about forty pixels wide, five tiles of the 8 x 8 pixel first level.
TEST_F(VisibilityPassGpu, ObjectsSpanningManyTilesAreCulledOnlyBehindNearerOccluders) {
  const uint32_t W = 320, H = 180;
  Vantor::Pixmap depth(W, H, Vantor::TextureFormat::R32F);
  auto* z = static_cast<float*>(depth.data());
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) z[y * W + x] = x < W / 2 ? 0.96f : 1.f;
  const Vantor::Texture2d depthTex = dev->texture(depth, false);
  const Vantor::Size mip0          = HiZPyramid::mip0Size(W, H);
  const Vantor::Size cs            = HiZPyramid::counterSize(mip0);
  pyramid   = std::make_unique<Vantor::StorageImage>(
      dev->image2d(Vantor::TextureFormat::R16, uint32_t(mip0.w), uint32_t(mip0.h), true));
  counters  = std::make_unique<Vantor::StorageImage>(
      dev->image2d(Vantor::TextureFormat::R32U, uint32_t(cs.w), uint32_t(cs.h)));
  occluders = &depthTex;

  // Two meshes, so each rock has a command of its own.
  StaticMesh rock, boulder;
  rock.bbox.assign(std::make_pair(Vec3(-1.2f, -1.2f, -0.5f), Vec3(1.2f, 1.2f, 0.5f)));
  boulder.bbox.assign(std::make_pair(Vec3(-1.5f, -1.5f, -0.5f), Vec3(1.5f, 1.5f, 0.5f)));
  Material mat;
  mat.alpha = Material::Solid;
  mat.tex   = &tex;
  VisualObjects::Item hidden = store->get(rock, mat, 0, 192, true);
  VisualObjects::Item shown  = store->get(boulder, mat, 0, 192, true);
  for (auto [item, x] : {std::pair{&hidden, -5.f}, std::pair{&shown, 5.f}}) {
    Matrix4x4 at = Matrix4x4::mkIdentity();
    at.translate(x, 0, 97.5f);
    item->setObjMatrix(at);
  }
  run();
  dev->waitIdle();
  occluders = nullptr;

  const auto main = records(SceneGlobals::V_Main);
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0].instanceCount, 0u) << "the rock behind the wall";
  EXPECT_EQ(main[1].instanceCount, 1u) << "the boulder before the open half";
}
