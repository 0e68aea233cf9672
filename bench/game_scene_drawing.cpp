// GPU-driven scene drawing on lavapipe at 320 x 180: a scene of N static objects of one
// two-meshlet mesh (N = 100, 1,000, 10,000). Reported: the CPU time to record the renderer's scene
// frame (flat in N apart from the commits, as no object gets a draw call of its own), the GPU time
// of the frame (the fence wait), the visibility passes in µs per 1,000 clusters, the instance
// heap's commit with 1, 100 and 10,000 dirty objects (patch paths and bytes), the parallel
// placement of 10,000 objects on 1, 2 and 8 workers (and the worker pool's hand-off alone), and the
// allocations of a steady frame, still and with objects moving. Side by
// side, the engine's 2D pipeline drawing the same N quads with one draw call each. Run it through
// tools/with-display.
#include "benchgpugame.h"
#include "camera.h"
#include "graphics/instancestorage.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/renderer.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "tests/graphics/rendereraccess.h"
#include "utils/workers.h"
#include "world/world.h"

#include <game_kit/meshes/meshfixtures.h>

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/event.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 320, H = 180;

// A smoke run (BRISVELDAN_BENCH_SMOKE) only proves the frames run. A software GPU spends a tenth of
// a second on a frame whatever the recording costs, so the recording time the timer measures grows
// by a few hundred microseconds a frame, and the iteration count it picks took most of the smoke
// run: a few frames stand in for it there.
void fewFramesInSmoke(benchmark::internal::Benchmark* b) {
  if (std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr) b->Iterations(3);
}

const PackedMesh& landscape() {
  static const skarda::Mesh mesh =
      game_kit::meshes::worldMesh({{-1000, 0, -1000}, {1000, 0, -1000}, {0, 0, 1000}}, {{0, 1, 2}});
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
  return packed;
}

// A strip of 100 triangles packed into two meshlets, drawn with the black fallback texture.
const StaticMesh& twoMeshletMesh() {
  static StaticMesh mesh = [] {
    const skarda::Mesh strip = game_kit::meshes::stripMesh(100);
    StaticMesh m{PackedMesh(strip, PackedMesh::PK_Visual)};
    for (auto& sub : m.sub) {
      sub.material.alpha = Material::Solid;
      sub.material.tex   = &Resources::fallbackBlack();
    }
    return m;
  }();
  return mesh;
}

Vantor::Matrix4x4 placement(size_t i) {
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(float(i % 100) * 120.f - 6000.f, float((i / 100) % 100) * 15.f, 500.f + float(i / 10000) * 50.f);
  return m;
}

// The renderer, a world view with N objects and a camera looking at them.
struct Scene {
  explicit Scene(size_t n) {
    BenchGpuGame::shared();
    win      = Vantor::SystemApi::createWindow(nullptr, W, H);
    sw       = std::make_unique<Vantor::Swapchain>(BenchGpuGame::device(), win);
    renderer = std::make_unique<Renderer>(*sw);
    Shaders::inst();
    world = std::make_unique<World>("BENCH.ZEN");
    view  = std::make_unique<WorldView>(*world, landscape());
    RendererAccess::prepareUniforms(*renderer, *view);
    objects.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      objects.emplace_back(*view->objGroup, twoMeshletMesh(), 0, true);
      objects.back().setObjMatrix(placement(i));
    }
    result = BenchGpuGame::device().attachment(Vantor::TextureFormat::RGBA8, W, H);
    for (auto& c : cmd) c = BenchGpuGame::device().commandBuffer();
  }
  ~Scene() {
    BenchGpuGame::device().waitIdle();
    objects.clear();
    view.reset();
    world.reset();
    renderer.reset();
    sw.reset();
    Vantor::SystemApi::destroyWindow(win);
  }
  // Records one frame; returns the recording's CPU time, and the GPU time through the fence.
  std::pair<double, double> frame() {
    using Clock      = std::chrono::steady_clock;
    const auto start = Clock::now();
    {
      auto enc = cmd[fId].startEncoding(BenchGpuGame::device());
      RendererAccess::drawScene(*renderer, result, enc, fId, *view, camera, tick);
    }
    const auto recorded = Clock::now();
    BenchGpuGame::device().submit(cmd[fId]).wait();
    const auto done = Clock::now();
    fId ^= 1;
    tick += 16;
    return {std::chrono::duration<double, std::micro>(recorded - start).count(),
            std::chrono::duration<double, std::milli>(done - recorded).count()};
  }

  Vantor::SystemApi::Window* win = nullptr;
  std::unique_ptr<Vantor::Swapchain> sw;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::vector<MeshObjects::Mesh> objects;
  Camera camera;
  Vantor::Attachment result;
  Vantor::CommandBuffer cmd[2];
  uint8_t fId   = 0;
  uint64_t tick = 1000;
};

// Frames of the scene; with `moving` > 0 every moving-th object is placed anew before each frame,
// so the frame also patches instances and clusters.
void sceneFrames(benchmark::State& state, size_t moving) {
  Scene scene(size_t(state.range(0)));
  auto move = [&] {
    if (moving == 0) return;
    for (size_t i = 0; i < scene.objects.size(); i += moving) {
      Vantor::Matrix4x4 m = scene.objects[i].objMatrix();
      m.translate(1, 0, 0);
      scene.objects[i].setObjMatrix(m);
    }
  };
  // A few frames settle every commit, both slots' patch buffers and the lazily made images.
  for (int i = 0; i < 4; ++i) {
    move();
    scene.frame();
  }
  double cpu = 0, gpu = 0;
  size_t allocs = 0;
  for (auto _ : state) {
    move();
    const size_t before = allocationCount();
    const auto [c, g]   = scene.frame();
    allocs += allocationCount() - before;
    cpu += c;
    gpu += g;
    state.SetIterationTime(c / 1e6);
  }
  const double n                  = double(state.iterations());
  state.counters["record_us"]     = cpu / n;
  state.counters["gpu_ms"]        = gpu / n;
  state.counters["allocs/frame"]  = double(allocs) / n;
  state.counters["clusters"]      = double(scene.view->clusters()->size());
  state.counters["moved"]         = moving == 0 ? 0.0 : double((scene.objects.size() + moving - 1) / moving);
  state.SetLabel("scene frame recording (CPU), GPU through the fence");
}

void BM_SceneFrame(benchmark::State& state) { sceneFrames(state, 0); }
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Apply(fewFramesInSmoke)->Unit(benchmark::kMicrosecond);

// The same with one object in ten moving between frames.
void BM_SceneFrameMoving(benchmark::State& state) { sceneFrames(state, 10); }
BENCHMARK(BM_SceneFrameMoving)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Apply(fewFramesInSmoke)->Unit(benchmark::kMicrosecond);

// Both visibility passes of one frame on their own command buffer, per 1,000 clusters.
void BM_VisibilityPasses(benchmark::State& state) {
  Scene scene(size_t(state.range(0)));
  scene.frame();
  Vantor::Device& dev = BenchGpuGame::device();
  double gpu          = 0;
  for (auto _ : state) {
    {
      auto enc = scene.cmd[0].startEncoding(dev);
      scene.view->visibilityPass(enc, 0);
      scene.view->visibilityPass(enc, 1);
    }
    const auto start = std::chrono::steady_clock::now();
    dev.submit(scene.cmd[0]).wait();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    gpu += us;
    state.SetIterationTime(us / 1e6);
  }
  const double clusters                = double(scene.view->clusters()->size());
  state.counters["us_per_1000_clusters"] = gpu / double(state.iterations()) / (clusters / 1000.0);
  state.counters["clusters"]           = clusters;
}
BENCHMARK(BM_VisibilityPasses)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Apply(fewFramesInSmoke)->Unit(benchmark::kMicrosecond);

// The instance heap's commit with K dirty objects out of 10,000.
void BM_InstanceCommit(benchmark::State& state) {
  BenchGpuGame::shared();
  Shaders shaders;
  Shaders::inst();
  Vantor::Device& dev = BenchGpuGame::device();
  InstanceStorage storage;
  std::vector<InstanceStorage::Id> ids;
  for (size_t i = 0; i < 10000; ++i) ids.push_back(storage.alloc(sizeof(Vantor::Matrix4x4)));
  Vantor::CommandBuffer cmd = dev.commandBuffer();
  auto commit = [&](uint8_t fId) {
    {
      auto enc = cmd.startEncoding(dev);
      storage.commit(enc, fId);
    }
    dev.submit(cmd).wait();
  };
  commit(0);
  commit(1);
  const size_t dirty = size_t(state.range(0));
  uint8_t fId        = 0;
  float shift        = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shift += 1;
    for (size_t i = 0; i < dirty; ++i) {
      const Vantor::Matrix4x4 m = placement(i * (10000 / dirty) + size_t(shift));
      ids[i * (10000 / dirty)].set(m, 0);
    }
    state.ResumeTiming();
    {
      auto enc = cmd.startEncoding(dev);
      storage.commit(enc, fId);
    }
    state.PauseTiming();
    dev.submit(cmd).wait();
    state.ResumeTiming();
    fId ^= 1;
  }
  state.counters["dirty"] = double(dirty);
  // Each object is one 64-byte block; runs of dirty blocks go as paths of at most 256 bytes.
  state.counters["bytes"] = double(dirty * 64);
  state.SetLabel("InstanceStorage::commit recording, CPU");
}
BENCHMARK(BM_InstanceCommit)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Placing 10,000 objects from the worker pool.
void BM_ParallelPlacement(benchmark::State& state) {
  Workers::overrideConcurrency(uint32_t(state.range(0)));
  {
    Scene scene(10000);
    float t = 0;
    for (auto _ : state) {
      t += 1;
      Workers::parallelFor(scene.objects, [t](MeshObjects::Mesh& m) {
        Vantor::Matrix4x4 p = m.objMatrix();
        p.translate(t, 0, 0);
        m.setObjMatrix(p);
      });
    }
    state.counters["workers"] = double(Workers::lastTaskCount());
  }
  Workers::overrideConcurrency(0);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParallelPlacement)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pool's own share of the placement above: the same 10,000 elements handed out with a body
// that only touches each element, so waking, sharing out and waiting for the workers is all that is
// left.
void BM_ParallelHandOff(benchmark::State& state) {
  Workers::overrideConcurrency(uint32_t(state.range(0)));
  std::vector<uint64_t> elements(10000, 0);
  for (auto _ : state) {
    Workers::parallelFor(elements, [](uint64_t& e) { ++e; });
    benchmark::DoNotOptimize(elements.data());
  }
  state.counters["workers"] = double(Workers::lastTaskCount());
  Workers::overrideConcurrency(0);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParallelHandOff)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the engine's 2D pipeline with one draw call per quad.
void BM_Baseline2DQuads(benchmark::State& state) {
  BenchGpuGame::shared();
  Vantor::Device& dev = BenchGpuGame::device();
  const size_t n      = size_t(state.range(0));
  Vantor::VectorImage image;
  Vantor::TextureAtlas atlas;
  {
    Vantor::PaintEvent e(image, atlas, W, H);
    Vantor::Painter p(e, Vantor::Painter::Clear);
    for (size_t i = 0; i < n; ++i) {
      // A blend change between quads keeps every quad a block (a draw call) of its own.
      p.setBrush(Vantor::Brush(Vantor::Color(1, 0, 0, 1), i % 2 == 0 ? Vantor::PaintDevice::NoBlend
                                                                     : Vantor::PaintDevice::Alpha));
      p.drawRect(int(i % W), int((i / W) % H), 1, 1);
    }
  }
  Vantor::VectorImage::Mesh mesh;
  mesh.update(dev, image, Vantor::BufferHeap::Upload);
  Vantor::Attachment target = dev.attachment(Vantor::TextureFormat::RGBA8, W, H);
  Vantor::CommandBuffer cmd = dev.commandBuffer();
  double cpu = 0, gpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({{target, Vantor::Vec4(0, 0, 0, 1), Vantor::Preserve}});
      mesh.draw(enc);
    }
    const auto recorded = std::chrono::steady_clock::now();
    dev.submit(cmd).wait();
    const auto done = std::chrono::steady_clock::now();
    const double c  = std::chrono::duration<double, std::micro>(recorded - start).count();
    cpu += c;
    gpu += std::chrono::duration<double, std::milli>(done - recorded).count();
    state.SetIterationTime(c / 1e6);
  }
  size_t blocks = 0;
  for (const auto& b : mesh.drawBlocks()) blocks += b.size > 0 ? 1 : 0;
  state.counters["record_us"]  = cpu / double(state.iterations());
  state.counters["gpu_ms"]     = gpu / double(state.iterations());
  state.counters["draw_calls"] = double(blocks);
  state.SetLabel("baseline: 2D pipeline, one draw call a quad");
}
BENCHMARK(BM_Baseline2DQuads)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Apply(fewFramesInSmoke)->Unit(benchmark::kMicrosecond);

}  // namespace
