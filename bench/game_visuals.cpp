// Model visuals. BM_RequestByKind: one character's request by kind (MdlVisual::startAnimAndGet),
// alternating standing and running so that each request replaces the layer; the solver answers
// both kinds from its cache after the first. ns_per_request is the time of one request.
#include <benchmark/benchmark.h>

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <graphics/mesh/mdlvisual.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <chrono>

namespace {

void BM_RequestByKind(benchmark::State& state) {
  const game_kit::PoseModel m(game_kit::loopAnims({"S_RUN", "S_RUNL", "S_WALKL"}),
                              game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("bench");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  uint64_t tick = 0, ns = 0, requests = 0;
  for (auto _ : state) {
    tick += 16;
    w.setTickCount(tick);
    const auto kind = (requests & 1) != 0 ? AnimationSolver::Move : AnimationSolver::Idle;
    const auto t0   = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(v.startAnimAndGet(npc, kind, 0, WeaponState::NoWeapon, WM_Run));
    ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    ++requests;
  }
  state.counters["ns_per_request"] = double(ns) / double(requests);
}
BENCHMARK(BM_RequestByKind);

}  // namespace
