// The particle system of one world over the fake graphics backend: 200 buckets of 100 live
// particles each (20,000 in all, a tenth of the buckets with trails), ticked at 16 ms a frame.
// Reported: µs per frame of PfxObjects::tick (simulation plus the record building), the bytes
// preFrameUpdate writes per frame, and the storage-buffer re-creations per second of game time;
// and the cost of a key change on a chain of running effects.
#include "benchgame.h"
#include "commandline.h"
#include "graphics/effect.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "graphics/visualfx.h"
#include "graphics/visualobjects.h"
#include "graphics/worldview.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/pfxemitter.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/graphics/effectscript.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// One effect definition and one emitter are made for each, so the 200 definitions at 100 live
// particles give the 20,000.
constexpr int Buckets = 200;

// Owns the whole chain from game folder to emitters and keeps its own game clock. The constructor
// leaves the system in a steady state, so a benchmark can measure from its first iteration.
struct ParticleWorld {
  ParticleWorld() {
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd     = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    device  = std::make_unique<Vantor::Device>(backend);
    res     = std::make_unique<Resources>(*device);
    shaders = std::make_unique<Shaders>();
    // Waits here so that shader compilation does not run alongside the timed loops.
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
      // Hits i = 0, 10, ... 190, so 20 of the 200 definitions carry trails.
      if (i % 10 == 0) {
        f.trlTexture   = &Resources::fallbackBlack();
        f.trlWidth     = 2;
        f.trlFadeSpeed = 0.3f;
      }
      // The emitter is given the address of f, so the definition must stay in place while the
      // emitter lives.
      PfxEmitter& e = emitters.emplace_back(*pfx, &f);
      // Twenty columns and ten rows, 100 apart. The integer division happens before the cast: i =
      // 37 lands at 1700, 0, 100.
      e.setPosition(float(i % 20) * 100.f, 0, float(i / 20) * 100.f);
      e.setLooped(true);
      e.setActive(true);
    }
    // This 200 counts frames, not buckets: 200 x 16 = 3,200 ms, more than three particle
    // lifetimes, so births and deaths balance before anything is measured.
    for (int i = 0; i < 200; ++i) frame();
  }
  // Emitters go first because they were built on pfx; then pfx before the visuals, scene and view
  // it refers to, and the view before its world. The definitions, device and backend follow as
  // members, after their users.
  ~ParticleWorld() {
    emitters.clear();
    pfx.reset();
    visuals.reset();
    scene.reset();
    view.reset();
    world.reset();
    shaders.reset();
  }

  // Game time moves by a fixed 16 ms per call, whatever the wall clock says, so results do not
  // depend on the machine's speed.
  void tick() {
    now += 16;
    pfx->tick(now);
  }
  // Alternates the frame id between 0 and 1, then adds up what each bucket reports.
  // BM_PreFrameUpdate sums these results over frames, so bytesUploaded has to stand for one update
  // and not a running total.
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
  // A total since the start, warm-up included; callers take the difference between two readings.
  size_t buffersMade() const {
    size_t n = 0;
    for (const auto& b : pfx->buckets()) n += b.buffersMade;
    return n;
  }

  game_kit::GameFolder folder;
  // Declared before device, which is built on it, so it is destroyed later.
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
  // Lists and not vectors: adding an element leaves the earlier ones where they are, and the
  // emitters hold pointers to the definitions.
  std::list<ParticleFx> defs;
  std::list<PfxEmitter> emitters;
  uint64_t now = 1000;
  uint8_t fId  = 0;
};

// Both particle benchmarks share this world, so the second continues from the clock and particles
// the first left behind.
ParticleWorld& scene() {
  static ParticleWorld w;
  return w;
}

void BM_TickAndBuildSsbo(benchmark::State& state) {
  ParticleWorld& w = scene();
  for (auto _ : state) {
    w.tick();
    // The upload still runs, untimed, so each tick follows a finished frame as it would in the
    // game.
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
  // Baselines for count and clock, which leave out the warm-up and earlier benchmarks.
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
  // now is in milliseconds of game time: 3 re-creations over 100 frames, 1,600 ms, give 1.875 per
  // second.
  state.counters["buffers/s"]   = double(w.buffersMade() - made0) * 1000.0 / double(w.now - t0);
  state.counters["live"]        = double(w.live());
}
BENCHMARK(BM_PreFrameUpdate)->Unit(benchmark::kMicrosecond);

// setKey on a three-deep effect chain: each of the three visual effects shows a trail effect and has
// a cast and an invest key, so every key change rebuilds three emitters from their key variants.
std::vector<game_kit::EffectInstance> chainScript() {
  using S = std::string;
  std::vector<game_kit::EffectInstance> out;
  for (int i = 1; i <= 3; ++i) {
    const S name = "FX_" + std::to_string(i);
    std::vector<game_kit::ScriptValue> v = {{"VISNAME_S", S("PFX_SPARK")}, {"LIGHTPRESETNAME", S("")}};
    // Links FX_1 to FX_2 and FX_2 to FX_3; the last one gets no link, which ends the chain.
    if (i < 3) v.push_back({"EMFXCREATE_S", "FX_" + std::to_string(i + 1)});
    out.push_back({name, "CFX_BASE", v});
    // The key variants are tied to their effect by name, and the two change different fields, so
    // switching between them really alters the emitter's settings.
    out.push_back({name + "_KEY_CAST", "C_PARTICLEFXEMITKEY", {{"PFX_VELAVG", 0.5f}, {"PFX_SHPDIM_S", S("10")}}});
    out.push_back({name + "_KEY_INVEST", "C_PARTICLEFXEMITKEY", {{"PFX_LSPPARTAVG", 900.f}}});
  }
  return out;
}

void BM_EffectSetKeyChain(benchmark::State& state) {
  const std::vector<game_kit::EffectInstance> pfx = {
      {"PFX_SPARK",
       "C_PARTICLEFX",
       {{"PPSVALUE", 20.f}, {"LSPPARTAVG", 500.f}, {"TRLWIDTH", 2.f}, {"TRLFADESPEED", 0.5f}}}};
  // Both script files have to be in place before setupGlobalScripts and loadVisualFx run.
  BenchGame game({{"_work/Data/Scripts/_compiled/ParticleFx.dat", game_kit::effectScript(pfx)},
                  {"_work/Data/Scripts/_compiled/VisualFx.dat", game_kit::effectScript(chainScript())}});
  game.morrak->setupGlobalScripts();
  World world("BENCH.ZEN");
  const VisualFx* fx = game.morrak->loadVisualFx("FX_1");
  if (fx == nullptr) {
    state.SkipWithError("no effect FX_1");
    return;
  }
  // Starts on Open, which the loop does not use, so even the first iteration is a change of key.
  Effect e(*fx, world, Vantor::Vec3{}, SpellFxKey::Open);
  e.setActive(true);
  size_t depth = 0, emitters = 0;
  // Counts the chain before timing, so the counters show whether all three effects and their
  // emitters were really created.
  for (const Effect* x = &e; x != nullptr; x = x->child()) {
    ++depth;
    emitters += x->emitter().isEmpty() ? 0 : 1;
  }
  bool cast = false;
  for (auto _ : state) {
    // Flips before use: the first iteration sets Cast, the second Invest, and no key is set twice
    // in a row.
    cast = !cast;
    e.setKey(world, cast ? SpellFxKey::Cast : SpellFxKey::Invest, 0);
    benchmark::DoNotOptimize(e.child());
  }
  state.counters["chain"]    = double(depth);
  state.counters["emitters"] = double(emitters);
}
BENCHMARK(BM_EffectSetKeyChain)->Unit(benchmark::kMicrosecond);

}  // namespace
