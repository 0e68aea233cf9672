// The CPU time to record the GI probe passes over the fake backend (which reports ray queries, so
// the probe pipelines exist there); the software sun tracer's rays per second on lavapipe over a
// 10,000-triangle landscape, next to a CPU walk of the same two-wide hierarchy.
#include "benchgpugame.h"
#include "camera.h"
#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "tests/graphics/rendereraccess.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/graphics/gbuffer.h>
#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/raytrace.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// The GI probe passes recorded over the fake backend with ray queries reported; the game object
// lives only for this benchmark, before the GPU ones make theirs.
void BM_RecordGi(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  vantor_kit::FakeBackend api;
  api.nextGroupSize                        = Vantor::IVec3(64, 1, 1);
  api.props.raytracing.rayQuery            = true;
  api.props.descriptors.nonUniformIndexing = true;
  api.gpus                                 = {api.props};
  {
    Vantor::Device device(api);
    game_kit::GameFolder folder;
    game_kit::Argv args({"-g", folder.root(), "-rt", "1", "-gi", "1"});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    CommandLine cmdLine(args.argc(), args.argv(), noInstall);
    Resources res(device);
    Morrak game;
    Vantor::Swapchain sw(device, nullptr);
    Renderer renderer(sw);
    Shaders::inst();
    World world("BENCH.ZEN");
    WorldView view(world, landscape());
    RendererAccess::settings(renderer).zCloudShadowScale = true;
    Vantor::CommandBuffer cb = device.commandBuffer();
    double us = 0;
    for (auto _ : state) {
      api.log.clear();
      const auto start = std::chrono::steady_clock::now();
      {
        auto enc = cb.startEncoding(device);
        renderer.prepareGi(enc, view);
      }
      const double t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      us += t;
      state.SetIterationTime(t / 1e6);
    }
    state.counters["record_us"] = us / double(state.iterations());
  }
}
BENCHMARK(BM_RecordGi)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

}  // namespace
