// Poses at run time: a frame of 300 poses with three layers each over 60-node ordered skeletons
// (sampling every layer and rebuilding the bones, reported per frame); one intent answered by the
// solver's cache against one that runs the catalogue and misses every name; and an event step of
// a pose whose layer carries 20 events. allocs_per_frame counts the heap allocations of a frame.
#include <benchmark/benchmark.h>

#include <countingnew.h>
#include <game_kit/meshes/posefixture.h>
#include <graphics/mesh/animationsolver.h>
#include <graphics/mesh/pose.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<game_kit::PoseModel> model(size_t nodes, size_t events = 0) {
  game_kit::AnimSpec ev{.name = "S_EV", .next = "S_EV", .layer = 4, .frames = 40, .nodes = 2};
  for (size_t i = 0; i < events; ++i)
    ev.events.push_back(game_kit::eventAt(skarda::MdsEventType::ITEM_INSERT, {int32_t(i)}));
  return std::make_unique<game_kit::PoseModel>(
      std::vector<game_kit::AnimSpec>{
          {.name = "S_RUN", .next = "S_RUN", .layer = 1, .frames = 30},
          {.name = "S_AIM", .next = "S_AIM", .layer = 2, .blendIn = 0.2f, .nodes = 20},
          {.name = "S_HEAD", .next = "S_HEAD", .layer = 3, .nodes = 6},
          {.name = "S_FISTRUN", .next = "S_FISTRUN"},
          ev},
      game_kit::chain(nodes));
}

void BM_PoseFrame(benchmark::State& state) {
  const auto m = model(60);
  AnimationSolver solver;
  solver.setSkeleton(m->skeleton());
  std::vector<Pose> poses(300);
  for (size_t i = 0; i < poses.size(); ++i) {
    auto& p = poses[i];
    p.setSkeleton(m->skeleton());
    for (const char* n : {"S_RUN", "S_AIM", "S_HEAD"})
      p.startAnim(solver, m->seq(n), 0, BS_RUN, Pose::NoHint, i);
    p.setHeadRotation(5, 10);
  }
  Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
  uint64_t tick         = 1000;
  size_t allocs = 0, frames = 0;
  for (auto _ : state) {
    tick += 16;
    const size_t before = allocationCount();
    for (auto& p : poses) {
      p.setObjectMatrix(obj, false);
      p.update(tick, false);
    }
    allocs += allocationCount() - before;
    ++frames;
    benchmark::DoNotOptimize(poses[0].bone(59));
  }
  state.counters["allocs_per_frame"] = double(allocs) / double(frames);
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);

void BM_SolveAnimCached(benchmark::State& state) {
  const auto m = model(4);
  AnimationSolver solver;
  solver.setSkeleton(m->skeleton());
  const Pose pose;
  for (auto _ : state)
    benchmark::DoNotOptimize(solver.solveAnim(AnimationSolver::Idle, WeaponState::Fist, WM_Run, pose));
}
BENCHMARK(BM_SolveAnimCached);

void BM_SolveAnimCatalogueMiss(benchmark::State& state) {
  const auto m = model(4);
  AnimationSolver solver;
  solver.setSkeleton(m->skeleton());
  const Pose pose;
  // Swimming with a sword: no name of the row exists, every fallback is built and missed.
  for (auto _ : state)
    benchmark::DoNotOptimize(solver.solveAnim(AnimationSolver::Idle, WeaponState::W1H, WM_Swim, pose));
}
BENCHMARK(BM_SolveAnimCatalogueMiss);

void BM_ProcessEvents(benchmark::State& state) {
  const auto m = model(4, 20);
  AnimationSolver solver;
  solver.setSkeleton(m->skeleton());
  Pose pose;
  pose.setSkeleton(m->skeleton());
  pose.startAnim(solver, m->seq("S_EV"), 0, BS_RUN, Pose::NoHint, 0);
  Animation::EvCount ev;
  ev.timed.reserve(64);
  size_t found = 0;
  for (auto _ : state) {
    // The first 20 frames of the sequence, with one event each.
    uint64_t barrier = 0;
    ev.timed.clear();
    pose.processEvents(barrier, 800, ev);
    found += ev.timed.size();
  }
  state.counters["events_per_step"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_ProcessEvents);

}  // namespace
