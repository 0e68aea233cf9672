/*
 * Plays three layered animations on a 60-node skeleton and checks that stepping the pose and
 * rebuilding its bones leaves the heap alone, once for an ordered node list and once for an
 * unordered one.
 */
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"

#include <countingnew.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

namespace {

TEST(PoseAlloc, WarmUpdateAndBoneRebuildAllocateNothing) {
  for (bool ordered : {true, false}) {
    std::vector<int16_t> parents(60);
    // Node 0 gets -1 and is the root, node 59 gets 58: a single chain with parents listed first.
    for (size_t i = 0; i < 60; ++i) parents[i] = int16_t(int(i) - 1);
    // The unordered twin lists the last node's child first.
    if (!ordered) parents[1] = 59;
    if (!ordered) parents[0] = -1;
    // Each sequence names itself as the next one, so that all three layers stay busy throughout
    // the counted frames.
    const game_kit::PoseModel m({{.name = "S_RUN", .next = "S_RUN", .layer = 1},
                                 {.name = "S_AIM", .next = "S_AIM", .layer = 2, .blendIn = 0.2f, .nodes = 20},
                                 {.name = "S_HEAD", .next = "S_HEAD", .layer = 3, .nodes = 5}},
                                game_kit::hierarchy(parents, 4));
    ASSERT_EQ(m.skeleton()->ordered, ordered);
    AnimationSolver solver;
    solver.setSkeleton(m.skeleton());
    Pose pose;
    pose.setSkeleton(m.skeleton());
    for (const char* n : {"S_RUN", "S_AIM", "S_HEAD"})
      ASSERT_TRUE(pose.startAnim(solver, m.seq(n), 0, BS_RUN, Pose::NoHint, 100));
    pose.setHeadRotation(10, 20);
    pose.update(110, false);

    const size_t before   = allocationCount();
    Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
    // Ticks 120 to 1992 make 118 frames, and one allocation in any of them fails the check below.
    for (uint64_t t = 120; t < 2000; t += 16) {
      obj.translate(1, 0, 0);
      pose.setObjectMatrix(obj, false);
      pose.processLayers(solver, t);
      EXPECT_TRUE(pose.update(t, false));
      pose.mkSkeleton(obj);
    }
    EXPECT_EQ(allocationCount(), before) << ordered;
  }
}

}  // namespace
