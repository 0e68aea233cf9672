// The shadow techniques on lavapipe at 320 x 180, over a floor of landscape with an occluder above
// it and a point light of range 500. Reported: the GPU time of a whole scene frame with the two
// sun cascades and with virtual shadow maps, side by side in the same run, and the GPU time of the
// virtual-shadow passes alone (marking to page rendering) on a command buffer of their own. Run it
// through tools/with-display.
#include "benchgpugame.h"
#include "camera.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/renderer.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "tests/graphics/rendereraccess.h"
#include "world/world.h"

#include <game_kit/meshes/meshfixtures.h>

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/system/systemapi.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 320, H = 180;

// A floor of 40 x 40 m in two triangles.
const PackedMesh& floorLandscape() {
  static const skarda::Mesh mesh = game_kit::meshes::worldMesh(
      {{-2000, 0, -2000}, {2000, 0, -2000}, {2000, 0, 2000}, {-2000, 0, 2000}}, {{0, 1, 2}, {0, 2, 3}});
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
  return packed;
}

// The occluder: a strip of triangles drawn solid.
const StaticMesh& occluderMesh() {
  static StaticMesh mesh = [] {
    StaticMesh m{PackedMesh(game_kit::meshes::stripMesh(100), PackedMesh::PK_Visual)};
    for (auto& sub : m.sub) {
      sub.material.alpha = Material::Solid;
      sub.material.tex   = &Resources::fallbackBlack();
    }
    return m;
  }();
  return mesh;
}

struct Scene {
  explicit Scene(bool vsm) {
    BenchGpuGame::shared();
    // The technique is an option fixed at start; the renderer reads it when made.
    const_cast<Morrak::Options&>(Morrak::options()).doVirtualShadow = vsm;
    win      = Vantor::SystemApi::createWindow(nullptr, W, H);
    sw       = std::make_unique<Vantor::Swapchain>(BenchGpuGame::device(), win);
    renderer = std::make_unique<Renderer>(*sw);
    Shaders::inst();
    world = std::make_unique<World>("BENCH.ZEN");
    view  = std::make_unique<WorldView>(*world, floorLandscape());
    RendererAccess::prepareUniforms(*renderer, *view);
    occluder.emplace_back(*view->objGroup, occluderMesh(), 0, true);
    Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
    m.translate(0, 200, 300);
    occluder.back().setObjMatrix(m);
    skarda::LightPreset p;
    p.preset = "BENCH";
    p.range  = 500;
    light    = view->gLights->add(p);
    light.setPosition(Vantor::Vec3(0, 300, 300));
    result = BenchGpuGame::device().attachment(Vantor::TextureFormat::RGBA8, W, H);
    cmd    = BenchGpuGame::device().commandBuffer();
  }
  ~Scene() {
    BenchGpuGame::device().waitIdle();
    occluder.clear();
    light = LightGroup::Light();
    view.reset();
    world.reset();
    renderer.reset();
    sw.reset();
    Vantor::SystemApi::destroyWindow(win);
    const_cast<Morrak::Options&>(Morrak::options()).doVirtualShadow = false;
  }
  // GPU milliseconds of what `record` records, through the fence.
  template <class F>
  double gpu(F&& record) {
    {
      auto enc = cmd.startEncoding(BenchGpuGame::device());
      record(enc);
    }
    const auto start = std::chrono::steady_clock::now();
    BenchGpuGame::device().submit(cmd).wait();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  double frame() {
    tick += 16;
    return gpu([&](auto& enc) { RendererAccess::drawScene(*renderer, result, enc, 0, *view, camera, tick); });
  }

  Vantor::SystemApi::Window* win = nullptr;
  std::unique_ptr<Vantor::Swapchain> sw;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::vector<MeshObjects::Mesh> occluder;
  LightGroup::Light light;
  Camera camera;
  Vantor::Attachment result;
  Vantor::CommandBuffer cmd;
  uint64_t tick = 1000;
};

// Arg 0: the two cascades; 1: virtual shadow maps.
void BM_ShadowFrame(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  scene.frame();
  scene.frame();
  double ms = 0;
  for (auto _ : state) {
    const double f = scene.frame();
    ms += f;
    state.SetIterationTime(f / 1e3);
  }
  state.counters["gpu_ms"] = ms / double(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "virtual shadow maps" : "two cascades");
}
BENCHMARK(BM_ShadowFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The virtual-shadow passes alone, over the G-buffer the last frame left.
void BM_VsmPasses(benchmark::State& state) {
  Scene scene(true);
  scene.frame();
  scene.frame();
  double ms = 0;
  for (auto _ : state) {
    const double f = scene.gpu([&](auto& enc) { scene.renderer->drawVsm(enc, *scene.view); });
    ms += f;
    state.SetIterationTime(f / 1e3);
  }
  state.counters["gpu_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_VsmPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
