// The characters' animation pass: 10,000 characters on a 12-node model, each moved and every third
// one turned per tick, then Npc::updateAnimation for all of them through the worker pool with 1,
// 2 and 8 workers (the pool splits from three blocks of 128 on). us_per_npc is the pass's time per
// character, allocs_per_tick the heap allocations of one pass.
#include <benchmark/benchmark.h>

#include <countingnew.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <utils/workers.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Slot {
  Npc* npc;
  size_t index;
};

void BM_NpcUpdateAnimation(benchmark::State& state) {
  const auto workers = uint32_t(state.range(0));
  const game_kit::PoseModel m(game_kit::loopAnims({"S_RUN", "S_RUNL", "S_WALKL"}),
                              game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("bench");
  std::vector<std::unique_ptr<Npc>> crowd;
  std::vector<Slot> slots;
  for (size_t i = 0; i < 10'000; ++i) {
    auto c = std::make_unique<Npc>(w, size_t(-1), "");
    c->setVisual(m.skeleton());
    c->setWalkMode(i % 2 == 0 ? WM_Run : WM_Walk);
    c->setAnimAngGet(AnimationSolver::Move);
    c->setPosition(float(i % 100) * 100, 0, float(i / 100) * 100);
    c->updateAnimation(0, true);
    slots.push_back({c.get(), i});
    crowd.push_back(std::move(c));
  }

  Workers::overrideConcurrency(workers);
  uint64_t tick = 0;
  size_t allocs = 0, ticks = 0;
  uint64_t ns   = 0;
  for (auto _ : state) {
    tick += 16;
    w.setTickCount(tick);
    const size_t before = allocationCount();
    const auto t0       = std::chrono::steady_clock::now();
    Workers::parallelFor(slots, [](Slot& s) {
      Npc& c       = *s.npc;
      const auto p = c.position();
      c.setPosition(p.x + 1, p.y, p.z);
      if (s.index % 3 == 0) c.setDirection(c.rotation() + 1);
      c.updateAnimation(16);
    });
    ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    allocs += allocationCount() - before;
    ++ticks;
  }
  Workers::overrideConcurrency(0);
  state.counters["us_per_npc"]      = double(ns) / 1000.0 / double(ticks) / double(slots.size());
  state.counters["allocs_per_tick"] = double(allocs) / double(ticks);
  state.counters["workers"]         = double(Workers::lastTaskCount());
}
BENCHMARK(BM_NpcUpdateAnimation)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
