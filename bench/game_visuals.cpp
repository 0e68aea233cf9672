// The model visuals' share of the animation pass: 300 characters on a model of the usual nodes,
// each with a sword, a bow, a shield, ammunition and two slot items, run through updateAnimation
// and then syncAttaches, one task per character, on the calling thread alone (1) and with 2, 4, 8
// and 16 woken workers besides it: the world's own loop would wake 2 for 300 elements, so each row
// sets its count. us_per_frame is the pass's time for all 300; workers is what the pool woke.
// BM_RequestByKind: ns_per_request is the time of one request by kind.
#include <benchmark/benchmark.h>

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <graphics/mesh/mdlvisual.h>
#include <utils/workers.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Character {
  std::unique_ptr<Npc> npc;
  MdlVisual* visual = nullptr;
};

void BM_VisualsUpdateAndSync(benchmark::State& state) {
  const auto workers = uint32_t(state.range(0));
  const game_kit::PoseModel m(game_kit::loopAnims({"S_RUN", "S_RUNL", "S_WALKL"}),
                              game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("bench");
  std::vector<Character> crowd;
  for (size_t i = 0; i < 300; ++i) {
    Character c;
    c.npc = std::make_unique<Npc>(w, size_t(-1), "");
    c.npc->setVisual(m.skeleton());
    MdlVisual& v = c.npc->visual;
    v.setSword(MeshObjects::Mesh("SWORD.3DS"));
    v.setRangedWeapon(MeshObjects::Mesh("BOW.3DS"));
    v.setShield(MeshObjects::Mesh("SHIELD.3DS"));
    v.setAmmoItem(MeshObjects::Mesh("ARROW.3DS"), "ZS_RIGHTHAND");
    v.setSlotItem(MeshObjects::Mesh("HELMET.3DS"), "ZS_HELMET");
    v.setSlotItem(MeshObjects::Mesh("BELT.3DS"), "ZS_BELT");
    v.updateWeaponSkeleton(nullptr, nullptr);
    v.startAnimAndGet(*c.npc, AnimationSolver::Move, 0, WeaponState::NoWeapon, i % 2 == 0 ? WM_Run : WM_Walk);
    auto at = Vantor::Matrix4x4::mkIdentity();
    at.translate(float(i % 20) * 100, 0, float(i / 20) * 100);
    v.setObjMatrix(at, true);
    c.visual = &v;
    crowd.push_back(std::move(c));
  }

  uint64_t tick = 0, ns = 0;
  size_t frames = 0;
  for (auto _ : state) {
    tick += 16;
    w.setTickCount(tick);
    const auto t0 = std::chrono::steady_clock::now();
    Workers::parallelTasksOn(workers, crowd, [&w](Character& c) {
      if (c.visual->updateAnimation(c.npc.get(), nullptr, w, 16, false)) c.visual->syncAttaches();
    });
    ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    ++frames;
  }
  state.counters["us_per_frame"] = double(ns) / 1000.0 / double(frames);
  state.counters["workers"]      = double(Workers::lastTaskCount());
}
BENCHMARK(BM_VisualsUpdateAndSync)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One character's request by kind, alternating standing and running so that each request replaces
// the layer; the solver answers both kinds from its cache after the first.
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
