// The light group's per-frame upload with 1,000 lights of which 17 in a row changed: the CPU time
// of building the runs alone, and of recording the whole upload (runs, patch buffer, dispatch of
// "patch.comp") on the Vulkan device (lavapipe here), with the runs and bytes it sends. Then the
// GPU time (lavapipe runs the work on submission: the wall time of submit and wait) of the
// frame's lighting section, "Irradiance" to "Tonemapping", at 320 x 180 with 0 and 64 point
// lights, and of the sky tables with and without the once-per-world ones. Run it through
// tools/with-display.
#include "benchgpugame.h"
#include "camera.h"
#include "graphics/lightgroup.h"
#include "graphics/mesh/packedmesh.h"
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
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

BenchGpuGame& setup() {
  return BenchGpuGame::shared();
}

skarda::LightPreset lamp() {
  skarda::LightPreset p;
  p.preset = "LAMP";
  p.range  = 500;
  p.color  = {255, 200, 100, 255};
  return p;
}

void dirty17(std::vector<LightGroup::Light>& lights, int64_t frame) {
  for (size_t i = 400; i < 417; ++i) lights[i].setPosition(float(frame), float(i), 0);
}

void BM_LightGroupBuildRuns(benchmark::State& state) {
  LightGroup group(std::vector<skarda::LightPreset>{});
  std::vector<LightGroup::Light> lights;
  for (int i = 0; i < 1000; ++i) lights.push_back(group.add(lamp()));
  group.resetDurty();
  std::vector<LightGroup::Path> runs;
  std::vector<LightGroup::LightSsbo> data;
  int64_t frame = 0;
  size_t n      = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dirty17(lights, ++frame);
    state.ResumeTiming();
    n = group.buildPatch(runs, data);
    benchmark::DoNotOptimize(runs.data());
  }
  state.counters["runs"]  = double(n);
  state.counters["bytes"] = double(runs.size() * sizeof(LightGroup::Path) + data.size() * sizeof(LightGroup::LightSsbo));
  state.SetLabel("1000 lights, 17 dirty: runs built on the CPU");
}
BENCHMARK(BM_LightGroupBuildRuns)->Unit(benchmark::kMicrosecond);

void BM_LightGroupUpload(benchmark::State& state) {
  setup();
  Shaders shaders;
  Shaders::inst();
  Vantor::Device& dev = BenchGpuGame::device();
  {
    LightGroup group(std::vector<skarda::LightPreset>{});
    std::vector<LightGroup::Light> lights;
    for (int i = 0; i < 1000; ++i) lights.push_back(group.add(lamp()));
    group.updateLights();
    Vantor::CommandBuffer cmd[2] = {dev.commandBuffer(), dev.commandBuffer()};
    uint8_t fId   = 0;
    int64_t frame = 0;
    for (auto _ : state) {
      state.PauseTiming();
      dirty17(lights, ++frame);
      state.ResumeTiming();
      {
        auto enc = cmd[fId].startEncoding(dev);
        group.prepareGlobals(enc, fId);
      }
      state.PauseTiming();
      dev.submit(cmd[fId]).wait();
      state.ResumeTiming();
      fId ^= 1;
    }
    state.counters["bytes"] = double(group.patchBuffer(0).byteSize());
    dev.waitIdle();
  }
  state.SetLabel("1000 lights, 17 dirty: prepareGlobals recorded, CPU");
}
BENCHMARK(BM_LightGroupUpload)->Unit(benchmark::kMicrosecond);

// A renderer at 320 x 180 with a world view over a small landscape, after one full frame so
// that every target the lighting reads holds a picture.
struct LightingScene {
  explicit LightingScene(size_t lights) {
    static const skarda::Mesh mesh =
        game_kit::meshes::worldMesh({{-5000, -200, -5000}, {5000, -200, -5000}, {0, -200, 5000}}, {{0, 1, 2}});
    static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
    win      = Vantor::SystemApi::createWindow(nullptr, 320, 180);
    sw       = std::make_unique<Vantor::Swapchain>(BenchGpuGame::device(), win);
    renderer = std::make_unique<Renderer>(*sw);
    world    = std::make_unique<World>("BENCH.ZEN");
    view     = std::make_unique<WorldView>(*world, packed);
    // Lights all around the camera, each reaching over the whole view: the worst case of the
    // instanced cubes.
    for (size_t i = 0; i < lights; ++i) {
      LightGroup::Light l = view->gLights->add(lamp());
      l.setPosition(float(i % 8) * 100 - 400, 50, float(i / 8) * 100 - 400);
      l.setRange(1500);
      kept.push_back(std::move(l));
    }
    result = BenchGpuGame::device().attachment(Vantor::TextureFormat::RGBA8, 320, 180);
    frame();
  }
  ~LightingScene() {
    BenchGpuGame::device().waitIdle();
    kept.clear();
    view.reset();
    world.reset();
    renderer.reset();
    sw.reset();
    Vantor::SystemApi::destroyWindow(win);
  }
  void frame() {
    Vantor::Device& dev = BenchGpuGame::device();
    Vantor::CommandBuffer cmd = dev.commandBuffer();
    {
      auto enc = cmd.startEncoding(dev);
      RendererAccess::drawScene(*renderer, result, enc, 0, *view, camera, 1000);
    }
    dev.submit(cmd).wait();
  }
  // The wall time of running what `record` records.
  template <class F>
  double timed(Vantor::CommandBuffer& cmd, F&& record) {
    Vantor::Device& dev = BenchGpuGame::device();
    {
      auto enc = cmd.startEncoding(dev);
      record(enc);
    }
    const auto t0 = std::chrono::steady_clock::now();
    dev.submit(cmd).wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  Vantor::SystemApi::Window* win = nullptr;
  std::unique_ptr<Vantor::Swapchain> sw;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::vector<LightGroup::Light> kept;
  Vantor::Attachment result;
  Camera camera;
};

void BM_LightingSection(benchmark::State& state) {
  setup();
  {
    LightingScene scene(size_t(state.range(0)));
    Vantor::CommandBuffer cmd = BenchGpuGame::device().commandBuffer();
    for (auto _ : state)
      state.SetIterationTime(scene.timed(cmd, [&](auto& enc) {
        RendererAccess::drawLightingSection(*scene.renderer, scene.result, enc, *scene.view);
      }));
    state.counters["lights"] = double(scene.view->gLights->size());
  }
  state.SetLabel("Irradiance to Tonemapping, 320 x 180, GPU (lavapipe wall time)");
}
BENCHMARK(BM_LightingSection)->Arg(0)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SkyTables(benchmark::State& state) {
  setup();
  const bool withStatic = state.range(0) != 0;
  {
    LightingScene scene(0);
    Vantor::CommandBuffer cmd = BenchGpuGame::device().commandBuffer();
    for (auto _ : state) {
      if (withStatic) RendererAccess::clearSkyInitialised(*scene.renderer);
      state.SetIterationTime(scene.timed(cmd, [&](auto& enc) {
        RendererAccess::prepareSky(*scene.renderer, enc, *scene.view);
      }));
    }
  }
  state.SetLabel(withStatic ? "clouds, transmittance and multiple scattering (once per world) + the two view tables"
                            : "the two view tables of every frame");
}
BENCHMARK(BM_SkyTables)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
