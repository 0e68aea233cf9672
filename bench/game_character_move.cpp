// Locomotion of a crowd: 500 characters walking across a flat grid of about 20,000 triangles for
// 60 ticks of 20 ms, one MoveAlgo::tick each, against the bare ground and water rays of the same
// count through the physics facade (two ground rays and one water ray per character and tick, the
// most a walking tick casts), so the movement layer's cost over its rays shows. The walkers wear
// the test kit's character model and play its run, whose root motion carries them. A standing
// crowd shows the probe cache: it casts no ray. Counters: microseconds per tick and heap
// allocations per tick.
#include <game_kit/meshes/actormodel.h>
#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/objects/movealgo.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;

bool smoke() {
  static const bool on = std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
  return on;
}

size_t crowdSize() {
  return smoke() ? 20 : 500;
}

constexpr int ticks      = 60;
constexpr uint64_t dt    = 20;
const Vec3 bodyMin{-30, 0, -30}, bodyMax{30, 180, 30};

// A world of its own per run, so every run starts from the same places.
struct Crowd {
  explicit Crowd(bool walking) : world("BENCH.ZEN") {
    static const skarda::Mesh mesh = game_kit::physics::grid(100);
    world.setPhysic(std::make_unique<DynamicWorld>(world, mesh));
    const size_t n    = crowdSize();
    const size_t side = 25;
    for (size_t i = 0; i < n; ++i) {
      // Rows 150 cm apart, walking along +x for at most 60 x 6 cm.
      const Vec3 at{-4000.f + float(i % side) * 300.f, 0, -4000.f + float(i / side) * 150.f};
      Npc& npc  = *world.addNpc(size_t(-1), at);
      npc.physic = world.physic()->ghostObj(bodyMin, bodyMax);
      npc.physic.setUserPointer(&npc);
      npc.physic.setPosition(at);
      npc.setDirection(0.f);
      if (walking) {
        // Outlives every crowd.
        static const game_kit::ActorModel model;
        model.dress(npc);
        npc.visual.startAnimAndGet(npc, "S_RUNL", 0, BS_RUN);
      }
      npcs.push_back(&npc);
    }
  }
  World world;
  std::vector<Npc*> npcs;
};

void runCrowd(benchmark::State& state, bool walking) {
  double totalTicks = 0, us = 0;
  size_t allocs     = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Crowd crowd(walking);
    for (Npc* n : crowd.npcs) n->mvAlgo.tick(dt);  // the first probes
    state.ResumeTiming();
    const size_t before = allocationCount();
    const auto start    = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
      crowd.world.setTickCount(crowd.world.tickCount() + dt);
      for (Npc* n : crowd.npcs) n->mvAlgo.tick(dt);
    }
    us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    allocs += allocationCount() - before;
    totalTicks += double(ticks) * double(crowd.npcs.size());
    // 61 steps of 6 cm.
    const float walked = crowd.npcs.front()->position().x + 4000.f;
    if (walking && !(walked > 360.f && walked < 370.f)) state.SkipWithError("the walkers did not run their stride");
  }
  state.counters["us_per_tick"]     = us / totalTicks;
  state.counters["allocs_per_tick"] = double(allocs) / totalTicks;
}

void BM_CrowdWalking(benchmark::State& state) {
  runCrowd(state, true);
}
BENCHMARK(BM_CrowdWalking)->Unit(benchmark::kMillisecond);

void BM_CrowdStanding(benchmark::State& state) {
  runCrowd(state, false);
}
BENCHMARK(BM_CrowdStanding)->Unit(benchmark::kMillisecond);

// The rays alone: what a walking tick costs at least.
void BM_BareRays(benchmark::State& state) {
  Crowd crowd(false);
  const DynamicWorld& phys = *crowd.world.physic();
  double rays = 0, us = 0;
  size_t allocs            = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    const auto start    = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t)
      for (Npc* n : crowd.npcs) {
        const Vec3 p = n->position() + Vec3{float(t) * 6.f, 0, 0};
        benchmark::DoNotOptimize(phys.landRay(p + Vec3{0, 151, 0}, 251));
        benchmark::DoNotOptimize(phys.landRay(p + Vec3{0, 151, 0}, 251));
        benchmark::DoNotOptimize(phys.waterRay(p, 50));
      }
    us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    allocs += allocationCount() - before;
    rays += double(ticks) * double(crowd.npcs.size());
  }
  state.counters["us_per_tick"]     = us / rays;
  state.counters["allocs_per_tick"] = double(allocs) / rays;
}
BENCHMARK(BM_BareRays)->Unit(benchmark::kMillisecond);

}  // namespace
