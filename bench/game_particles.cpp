// The particle system of one world over the fake graphics backend: 200 buckets of 100 live
// particles each (20,000 in all, a tenth of the buckets with trails), ticked at 16 ms a frame.
// Reported: µs per frame of PfxObjects::tick (simulation plus the record building), the bytes
// preFrameUpdate writes per frame, and the storage-buffer re-creations per second of game time.
#include "commandline.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "graphics/visualobjects.h"
#include "graphics/worldview.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/pfxemitter.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <vector>

namespace {

constexpr int Buckets = 200;

struct ParticleWorld {
  ParticleWorld() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd     = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    device  = std::make_unique<Vantor::Device>(backend);
    res     = std::make_unique<Resources>(*device);
    shaders = std::make_unique<Shaders>();
    shaders->waitCompiler();
    world   = std::make_unique<World>("BENCH.ZEN");
    view    = std::make_unique<WorldView>(*world);
    scene   = std::make_unique<SceneGlobals>();
    visuals = std::make_unique<VisualObjects>(*scene, std::pair<Vantor::Vec3, Vantor::Vec3>{});
    pfx     = std::make_unique<PfxObjects>(*view, *scene, *visuals);
    pfx->resetTicks();

    for (int i = 0; i < Buckets; ++i) {
      ParticleFx& f       = defs.emplace_back();
      f.visMaterial.tex   = &Resources::fallbackBlack();
      f.visMaterial.alpha = Material::AdditiveLight;
      // 100 a second living one second: 100 live particles once the first second has passed.
      f.ppsValue        = 100;
      f.lspPartAvg      = 1000;
      f.shpType         = ParticleFx::EmitterType::Sphere;
      f.shpDim          = {50, 50, 50};
      f.velAvg          = 0.1f;
      f.flyGravity      = {0, -0.0001f, 0};
      f.visSizeStart    = {10, 10};
      f.visSizeEndScale = 2;
      f.visAlphaStart   = 1;
      if (i % 10 == 0) {
        f.trlTexture   = &Resources::fallbackBlack();
        f.trlWidth     = 2;
        f.trlFadeSpeed = 0.3f;
      }
      PfxEmitter& e = emitters.emplace_back(*pfx, &f);
      e.setPosition(float(i % 20) * 100.f, 0, float(i / 20) * 100.f);
      e.setLooped(true);
      e.setActive(true);
    }
    for (int i = 0; i < 200; ++i) frame();
  }
  ~ParticleWorld() {
    emitters.clear();
    pfx.reset();
    visuals.reset();
    scene.reset();
    view.reset();
    world.reset();
    shaders.reset();
  }

  void tick() {
    now += 16;
    pfx->tick(now);
  }
  size_t upload() {
    pfx->preFrameUpdate(fId);
    fId = uint8_t(fId ^ 1);
    size_t bytes = 0;
    for (const auto& b : pfx->buckets()) bytes += b.bytesUploaded;
    return bytes;
  }
  void frame() {
    tick();
    upload();
  }
  size_t live() const {
    size_t n = 0;
    for (const auto& b : pfx->buckets())
      for (const auto& blk : b.block) n += blk.count;
    return n;
  }
  size_t buffersMade() const {
    size_t n = 0;
    for (const auto& b : pfx->buckets()) n += b.buffersMade;
    return n;
  }

  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Shaders> shaders;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<VisualObjects> visuals;
  std::unique_ptr<PfxObjects> pfx;
  std::list<ParticleFx> defs;
  std::list<PfxEmitter> emitters;
  uint64_t now = 1000;
  uint8_t fId  = 0;
};

ParticleWorld& scene() {
  static ParticleWorld w;
  return w;
}

void BM_TickAndBuildSsbo(benchmark::State& state) {
  ParticleWorld& w = scene();
  for (auto _ : state) {
    w.tick();
    state.PauseTiming();
    w.upload();
    state.ResumeTiming();
  }
  state.counters["live"] = double(w.live());
}
BENCHMARK(BM_TickAndBuildSsbo)->Unit(benchmark::kMicrosecond);

void BM_PreFrameUpdate(benchmark::State& state) {
  ParticleWorld& w = scene();
  size_t bytes = 0, frames = 0;
  const size_t made0 = w.buffersMade();
  const uint64_t t0  = w.now;
  for (auto _ : state) {
    state.PauseTiming();
    w.tick();
    state.ResumeTiming();
    bytes += w.upload();
    ++frames;
  }
  state.counters["bytes/frame"] = double(bytes) / double(frames);
  state.counters["buffers/s"]   = double(w.buffersMade() - made0) * 1000.0 / double(w.now - t0);
  state.counters["live"]        = double(w.live());
}
BENCHMARK(BM_PreFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
