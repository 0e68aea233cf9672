/*
 * Steps two equal crowds through thirty ticks, one in a plain loop and one through the worker
 * pool, then requires their transforms and bones to match. Both crowds are built from one shared
 * skeleton but live in separate worlds with the same clock. The pool's width is forced for the run
 * and put back before the results are compared.
 */
#include "utils/workers.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using A = AnimationSolver;

// Characters spread over a field, every one walking or running, some turned and some moving.
std::vector<std::unique_ptr<Npc>> crowd(World& w, const game_kit::PoseModel& m, size_t n) {
  std::vector<std::unique_ptr<Npc>> r;
  for (size_t i = 0; i < n; ++i) {
    auto c = std::make_unique<Npc>(w, size_t(-1), "");
    c->setVisual(m.skeleton());
    c->setWalkMode(i % 2 == 0 ? WM_Run : WM_Walk);
    c->setAnimAngGet(A::Move);
    // Twenty to a row, 100 apart: character 45 stands at x 500, z 200.
    c->setPosition(float(i % 20) * 100, 0, float(i / 20) * 100);
    c->setDirection(float(i * 7));
    r.push_back(std::move(c));
  }
  return r;
}

// Each character's step of one tick: a move, and for some a turn, then the animation step.
void stepOf(Npc& c, size_t i) {
  const auto p = c.position();
  c.setPosition(p.x + 1, p.y, p.z);
  // Every third character turns too, so the step meets models that only moved as well as models
  // that moved and turned.
  if (i % 3 == 0) c.setDirection(c.rotation() + 5);
  c.updateAnimation(16, false);
}

// The comparison has no tolerance, so it holds only while one character's step does not depend on
// what another's step has written.
TEST(NpcBodyParallel, WorkersGiveTheSameModelsAsOneThread) {
  const game_kit::PoseModel m(game_kit::loopAnims({"S_RUN", "S_RUNL", "S_WALKL"}),
                              game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World serialWorld("serial"), parallelWorld("parallel");
  // The pool splits a loop only from a few blocks of 128 on; this crowd takes three workers.
  auto serial   = crowd(serialWorld, m, 400);
  auto parallel = crowd(parallelWorld, m, 400);

  // The loop body receives just the element, so the index that decides who turns travels with the
  // character.
  struct Slot {
    Npc* npc;
    size_t index;
  };
  std::vector<Slot> slots;
  for (size_t i = 0; i < parallel.size(); ++i) slots.push_back({parallel[i].get(), i});

  Workers::overrideConcurrency(8);
  uint32_t widest = 0;
  for (uint64_t tick = 16; tick <= 16 * 30; tick += 16) {
    serialWorld.setTickCount(tick);
    parallelWorld.setTickCount(tick);
    for (size_t i = 0; i < serial.size(); ++i) stepOf(*serial[i], i);
    Workers::parallelFor(slots, [](Slot& s) { stepOf(*s.npc, s.index); });
    // The maximum is kept over the ticks, so a single split pass is enough for the check below.
    widest = std::max(widest, Workers::lastTaskCount());
  }
  // Reset ahead of the ASSERTs below, which leave the test on failure and would carry the forced
  // width into later tests.
  Workers::overrideConcurrency(0);
  EXPECT_GT(widest, 1u) << "the pass ran on more than one thread";

  for (size_t i = 0; i < serial.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(parallel[i]->transform(), serial[i]->transform());
    ASSERT_EQ(parallel[i]->durtyTranform, 0);
    const auto& t = parallel[i]->transform();
    ASSERT_EQ((Vantor::Vec3{t.at(3, 0), t.at(3, 1), t.at(3, 2)}), parallel[i]->position()) << "the model moved along";
    const Pose& a = parallel[i]->visual.pose();
    const Pose& b = serial[i]->visual.pose();
    ASSERT_EQ(a.boneCount(), b.boneCount());
    for (size_t k = 0; k < a.boneCount(); ++k) ASSERT_EQ(a.bone(k), b.bone(k));
  }
}

}  // namespace
