// The CPU time to record the GI probe passes and the two chains of ray-traced shadow maps over the
// fake backend (which reports ray queries and bindless arrays, so their pipelines exist there),
// in steady frames; the software sun tracer's rays per second on lavapipe over a 10,000-triangle
// landscape, next to a CPU walk of the same two-wide hierarchy; and the build of both hierarchies
// over 50,000 coincident triangles, where no surface-area split gains anything.
#include "benchgpugame.h"
#include "camera.h"
#include "morrak.h"
#include "resources.h"
#include "graphics/lightgroup.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "tests/graphics/rendereraccess.h"
#include "world/world.h"

#include <game_kit/graphics/gbuffer.h>
#include <game_kit/graphics/rendererrig.h>
#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/raytrace.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 320, H = 180;

// 71 x 71 quads: 10,082 triangles over 0..7100 cm, above a floor 500 cm below.
const skarda::Mesh& landscapeMesh() {
  static const skarda::Mesh mesh = game_kit::meshes::gridMesh(71, 1, 100.f);
  return mesh;
}

const PackedMesh& landscape() {
  static const PackedMesh packed(landscapeMesh(), PackedMesh::PK_VisualLnd, true);
  return packed;
}

// The floor point of a pixel: the screen spans -1000..8100 cm on x and z.
Vantor::Vec3 floorPoint(uint32_t x, uint32_t y) {
  const float nx = (float(x) + 0.5f) / float(W), ny = (float(y) + 0.5f) / float(H);
  return Vantor::Vec3(-1000.f + 9100.f * nx, -500.f, -1000.f + 9100.f * ny);
}

template <class T>
Vantor::Pixmap pixmap(uint32_t w, uint32_t h, Vantor::TextureFormat f, const std::vector<T>& data) {
  Vantor::Pixmap pm(w, h, f);
  std::memcpy(pm.data(), data.data(), data.size() * sizeof(T));
  return pm;
}

// A renderer over the fake backend with the capabilities `caps` gives it, over the landscape above,
// after two scene frames: every driver's resources exist and the scene's lists are filled, so
// what is timed is a steady frame's recording. The game object lives only as long as this, before
// the GPU benchmarks make theirs.
struct FakeRenderer {
  FakeRenderer(std::vector<std::string> args,
               const std::function<void(Vantor::AbstractGraphicsApi::Props&)>& caps) {
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    api.nextGroupSize = Vantor::IVec3(64, 1, 1);
    caps(api.props);
    api.gpus = {api.props};
    rig.start(api, std::move(args), landscape());
    result = rig.device->attachment(Vantor::TextureFormat::RGBA8, 64, 64);
    cb     = rig.device->commandBuffer();
  }
  ~FakeRenderer() {
    light = LightGroup::Light();
    rig.stop();
  }
  void warm() {
    for (int i = 0; i < 2; ++i)
      time([&](auto& enc) {
        RendererAccess::drawScene(*rig.renderer, result, enc, 0, *rig.view, rig.camera, 1000);
      });
  }
  // CPU microseconds to record what `record` records into a fresh encoding.
  template <class F>
  double time(F&& record) {
    api.log.clear();
    const auto start = std::chrono::steady_clock::now();
    {
      auto enc = cb.startEncoding(*rig.device);
      record(enc);
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  template <class F>
  void run(benchmark::State& state, F&& record) {
    warm();
    double us = 0;
    for (auto _ : state) {
      const double t = time(record);
      us += t;
      state.SetIterationTime(t / 1e6);
    }
    state.counters["record_us"] = us / double(state.iterations());
    state.counters["log_lines"] = double(api.log.lines.size());
  }

  vantor_kit::FakeBackend api;
  game_kit::RendererRig rig;
  LightGroup::Light light;
  Vantor::Attachment result;
  Vantor::CommandBuffer cb;
};

// The GI probe passes ("GI-Alloc" to "GI-Lighting"; the start ran in the warm-up frames).
void BM_RecordGi(benchmark::State& state) {
  FakeRenderer r({"-rt", "1", "-gi", "1"}, [](auto& p) {
    p.raytracing.rayQuery            = true;
    p.descriptors.nonUniformIndexing = true;
  });
  RendererAccess::settings(*r.rig.renderer).zCloudShadowScale = true;
  r.run(state, [&](auto& enc) { r.rig.renderer->prepareGi(enc, *r.rig.view); });
}
BENCHMARK(BM_RecordGi)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The traced shadows: arg 0 the sun's chain, 1 the point lights' chain with one light of range 500.
void BM_RecordRtsm(benchmark::State& state) {
  FakeRenderer r({"-bl", "1", "-rtsm", "1"}, game_kit::offerTracedShadows);
  const bool omni = state.range(0) != 0;
  if (omni) {
    r.light = r.rig.view->addLight(skarda::VLight{});
    r.light.setPosition(0, 100, 0);
    r.light.setRange(500);
    r.light.setEnabled(true);
  }
  r.run(state, [&](auto& enc) {
    if (omni)
      r.rig.renderer->drawRtsmOmni(enc, *r.rig.view);
    else
      r.rig.renderer->drawRtsm(enc, *r.rig.view);
  });
  state.SetLabel(omni ? "point lights" : "sun");
}
BENCHMARK(BM_RecordRtsm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SwTracerGpu(benchmark::State& state) {
  BenchGpuGame::shared();
  Vantor::Device& dev = BenchGpuGame::device();
  Shaders shaders;
  shaders.waitCompiler();

  game_kit::SyntheticGBuffer g(W, H);
  const uint8_t grey[3] = {128, 128, 128};
  g.fill(grey, 0, Vantor::Vec3(0, 1, 0), 0.5f);
  const Vantor::Texture2d diffuse = dev.texture(pixmap(W, H, Vantor::TextureFormat::RGBA8, g.diffuse), false);
  const Vantor::Texture2d normals = dev.texture(pixmap(W, H, Vantor::TextureFormat::R32U, g.normals), false);
  // The tracer reads depth as a texture; an R32F picture of the same values does as well.
  const Vantor::Texture2d depth = dev.texture(pixmap(W, H, Vantor::TextureFormat::R32F, g.depth), false);

  SceneGlobals sg;
  sg.setResolution(W, H);
  const float inv[16] = {4550, 0, 0, 0, 0, 0, 4550, 0, 0, 0, 0, 0, 3550, -500, 3550, 1};
  sg.uboGlobalCpu.viewProjectLwcInv = Vantor::Matrix4x4(inv);
  sg.uboGlobalCpu.sunDir            = Vantor::Vec3(0, 1, 0);
  sg.commitUbo(0);

  const auto& nodes               = landscape().bvhNodes;
  const Vantor::StorageBuffer bvh = dev.ssbo(nodes.data(), nodes.size() * sizeof(PackedMesh::BVHNode));
  Vantor::StorageImage out        = dev.image2d(Vantor::TextureFormat::RGBA8, W, H);
  Vantor::CommandBuffer cmd       = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    sg.prepareGlobals(enc, 0);
  }
  dev.submit(cmd).wait();

  double seconds = 0;
  for (auto _ : state) {
    {
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({});
      enc.setPushData(Vantor::Vec3(0, 0, 0));
      enc.setBinding(0, out, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
      enc.setBinding(3, normals, Vantor::Sampler::nearest());
      enc.setBinding(4, depth, Vantor::Sampler::nearest());
      enc.setBinding(5, bvh);
      enc.setPipeline(shaders.swRaytracing);
      enc.dispatchThreads(W, H, 1);
    }
    const auto start = std::chrono::steady_clock::now();
    dev.submit(cmd).wait();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  state.counters["rays_per_s"]  = double(W) * H * double(state.iterations()) / seconds;
  state.counters["triangles"]   = double(landscapeMesh().polygons.material_indices.size());
  state.counters["bvh_nodes"]   = double(nodes.size());
  dev.waitIdle();
}
BENCHMARK(BM_SwTracerGpu)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SwTracerCpu(benchmark::State& state) {
  const auto& nodes = landscape().bvhNodes;
  size_t hits = 0;
  for (auto _ : state) {
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const Vantor::Vec3 p = floorPoint(x, y);
        game_kit::meshes::Ray ray;
        ray.origin = {p.x, p.y + 0.0015f, p.z};
        ray.dir    = {0, 1, 0};
        hits += game_kit::meshes::traverseBvh2(nodes, ray).hit ? 1 : 0;
      }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["rays_per_s"] = benchmark::Counter(double(W) * H * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwTracerCpu)->Unit(benchmark::kMillisecond);

// Arg 0 the two-wide hierarchy, 1 the eight-wide one; the CI smoke run takes 2,000 triangles.
void BM_BuildOverCoincidentTriangles(benchmark::State& state) {
  const bool eightWide = state.range(0) != 0;
  const auto count     = std::uint32_t(std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr ? 2000 : 50000);
  const auto mesh      = game_kit::meshes::coincidentMesh(count);
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  for (auto _ : state) {
    if (eightWide) {
      pkg.packCWBVH8(mesh);
      benchmark::DoNotOptimize(pkg.bvh8Nodes.data());
    } else {
      pkg.packBVH2(mesh);
      benchmark::DoNotOptimize(pkg.bvhNodes.data());
    }
  }
  state.counters["triangles"] = double(count);
  state.SetLabel(eightWide ? "eight-wide" : "two-wide");
}
BENCHMARK(BM_BuildOverCoincidentTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
