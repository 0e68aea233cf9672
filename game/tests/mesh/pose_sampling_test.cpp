#include "animfixtures.h"

#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/chunk_builder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;

Vantor::Vec3 origin(const Vantor::Matrix4x4& m) {
  return {m[3][0], m[3][1], m[3][2]};
}

using Bound = game_kit::PoseOnModel;

TEST(PoseSamplingTest, FramesAndHolding) {
  const PoseModel m({{.name = "S_LOOP", .next = "S_LOOP"},
                     {.name = "T_ONCE"},
                     {.name = "T_BACK", .reverse = true},
                     {.name = "S_ONE", .next = "S_ONE", .frames = 1, .stepX = 0, .yBase = 7}},
                    game_kit::chain(2));
  struct Case {
    const char* name;
    uint64_t after;
    float rootX;
  };
  const Case cases[] = {
      {"S_LOOP", 420, 0.5f},                                        // f = 10500: frames 0 and 1 half each
      {"S_LOOP", 440, 1.0f}, {"S_LOOP", 3980, 9.5f * 0.0f + 4.5f},  // frame 9 mixes with frame 0 at a half
      {"T_ONCE", 60, 1.5f},  {"T_ONCE", 420, 9.f},                  // 10.5 frames in: clamped
      {"T_ONCE", 5000, 9.f},                                        // past its end: the last frame
      {"T_BACK", 0, 9.f},    {"T_BACK", 5000, 0.f},
  };
  for (const auto& c : cases) {
    Bound b(m);
    ASSERT_TRUE(b.start(c.name, BS_RUN, 1000));
    EXPECT_TRUE(b.pose.update(1000 + c.after, false)) << c.name;
    EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.x, c.rootX) << c.name << " " << c.after;
    EXPECT_FLOAT_EQ(b.pose.baseSample(1).position.y, 1.f) << c.name;
    EXPECT_EQ(b.pose.sampleStatus(0), Pose::S_Old);
    // A repeated tick does nothing unless forced.
    EXPECT_FALSE(b.pose.update(1000 + c.after, false));
    EXPECT_TRUE(b.pose.update(1000 + c.after, true));
    EXPECT_EQ(b.pose.sampleStatus(0), Pose::S_Valid);
  }

  // One frame is sampled only while something asks for an update.
  Bound one(m);
  one.start("S_ONE", BS_RUN, 100);
  EXPECT_TRUE(one.pose.update(200, false));
  EXPECT_FLOAT_EQ(one.pose.baseSample(0).position.y, 7.f);

  // The bones keep their last samples once every layer stopped.
  Bound b(m);
  b.start("S_LOOP", BS_RUN, 1000);
  b.pose.update(1420, false);
  const Vantor::Matrix4x4 before = b.pose.bone(1);
  b.pose.stopAllAnim();
  b.pose.update(1500, false);
  EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.x, 0.5f);
  EXPECT_EQ(b.pose.bone(1), before);
}

TEST(PoseSamplingTest, BlendsFromThePoseItFound) {
  const PoseModel m({{.name = "S_A", .next = "S_A", .stepX = 0, .yBase = 0},
                     {.name = "S_B", .next = "S_B", .blendIn = 0.1f, .stepX = 0, .yBase = 10}},
                    game_kit::chain(2));
  Bound b(m);
  b.start("S_A", BS_RUN, 100);
  b.pose.update(150, false);
  b.pose.update(160, false);
  EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.y, 0.f);
  b.start("S_B", BS_RUN, 200);
  // Half of the 100 ms blend from y 0 towards y 10, then there.
  b.pose.update(250, false);
  EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.y, 5.f);
  b.pose.update(300, false);
  EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.y, 10.f);
}

TEST(PoseSamplingTest, RootHeightReplacesTheRootYWhileSwimming) {
  const PoseModel m({{.name = "S_SWIM", .next = "S_SWIM", .yBase = 3}}, game_kit::chain(2));
  for (BodyState bs : {BS_CLIMB, BS_SWIM, BS_DIVE, BS_JUMP, BS_RUN}) {
    Bound b(m);
    b.start("S_SWIM", bs, 100);
    b.pose.update(120, false);
    // The fixture's root translation is 50 high.
    EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.y, bs == BS_RUN ? 3.f : 50.f) << bs;
    EXPECT_FLOAT_EQ(b.pose.baseSample(1).position.y, 4.f) << bs;
  }
}

// A sequence built in code over two nodes whose root stands at x = frame.
Animation::Sequence codeSequence(float fps) {
  auto s            = animfix::sequence(10, fps);
  s.name            = "T_CODE";
  s.data->nodeIndex = {0, 1};
  for (int f = 0; f < 10; ++f) {
    skarda::AnimationSample a, b;
    a.position.x = float(f);
    a.rotation   = {1, 0, 0, 0};
    b.rotation   = {1, 0, 0, 0};
    s.data->samples.push_back(a);
    s.data->samples.push_back(b);
  }
  return s;
}

TEST(PoseSamplingTest, HostileFrameRatesSaturate) {
  const PoseModel m({{.name = "S_X"}}, game_kit::chain(2));
  const struct {
    float fps;
    float rootX;
  } cases[] = {{0.f, 0.f},
               {-25.f, 0.f},
               {std::numeric_limits<float>::quiet_NaN(), 0.f},
               {1e30f, 9.f},
               {std::numeric_limits<float>::infinity(), 9.f},
               {25.f, 1.5f}};
  for (const auto& c : cases) {
    const auto s = codeSequence(c.fps);
    Bound b(m);
    ASSERT_TRUE(b.pose.startAnim(b.solver, &s, 0, BS_RUN, Pose::NoHint, 1000));
    EXPECT_TRUE(b.pose.update(1060, false));
    EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.x, c.rootX) << c.fps;
  }
}

TEST(PoseSamplingTest, BrokenBlocksChangeNoBone) {
  // A MAN whose second HEADER claims ten frames over the two frames of samples before it.
  skarda_kit::ManHeader small;
  small.name                  = "S_SHORT";
  small.frame_count           = 2;
  small.node_count            = 2;
  small.position_min          = 0;
  small.position_scalar       = 1;
  skarda_kit::ManHeader large = small;
  large.frame_count           = 10;
  const std::vector<skarda_kit::PackedSample> samples(4, skarda_kit::pack_exact(3, 3, 3));
  skarda_kit::ChunkBuilder c;
  c.add(std::uint16_t{0xA000})
      .add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(small))
      .add(std::uint16_t{0xA090}, skarda_kit::man_samples_payload(0, {0, 1}, samples))
      .add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(large));
  const PoseModel m({{.name = "S_SHORT", .next = "S_SHORT"}, {.name = "S_OK", .next = "S_OK"}},
                    game_kit::chain(2), "HUM", {{"HUM-S_SHORT.MAN", c.data()}});
  const auto* s = m.seq("S_SHORT");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->data->numFrames, 10u);
  ASSERT_EQ(s->data->samples.size(), 4u);

  Bound b(m);
  b.start("S_SHORT", BS_RUN, 100);
  for (uint64_t t : {101u, 400u, 900u}) EXPECT_FALSE(b.pose.update(t, false));
  EXPECT_EQ(b.pose.sampleStatus(0), Pose::S_None);
  EXPECT_EQ(b.pose.sampleStatus(1), Pose::S_None);

  // No frames, no nodes, a sample count that is no multiple of the node count.
  for (int broken = 0; broken < 3; ++broken) {
    auto seq = codeSequence(25);
    if (broken == 0) seq.data->numFrames = 0;
    if (broken == 1) seq.data->nodeIndex.clear();
    if (broken == 2) seq.data->samples.pop_back();
    Bound x(m);
    x.pose.startAnim(x.solver, &seq, 0, BS_RUN, Pose::NoHint, 100);
    EXPECT_FALSE(x.pose.update(200, false)) << broken;
    EXPECT_EQ(x.pose.sampleStatus(0), Pose::S_None) << broken;
  }
}

TEST(PoseBonesTest, UnorderedSkeletonMatchesItsOrderedTwin) {
  // Logical node i of the ordered model is node perm[i] of its twin.
  const std::vector<int16_t> parents = {-1, 0, 1, 1, 3};
  const std::vector<uint32_t> perm   = {4, 2, 0, 3, 1};
  std::vector<int16_t> twinParents(5);
  for (size_t i = 0; i < 5; ++i)
    twinParents[perm[i]] = parents[i] < 0 ? -1 : int16_t(perm[size_t(parents[i])]);
  AnimSpec run{.name = "S_RUN", .next = "S_RUN", .yBase = 2};
  AnimSpec twinRun  = run;
  twinRun.nodeIndex = perm;
  // The head moves more than one node, so its children show whether they hang from the turn.
  const PoseModel ordered({run}, game_kit::hierarchy(parents, 3));
  const PoseModel twin({twinRun}, game_kit::hierarchy(twinParents, 3));
  ASSERT_TRUE(ordered.skeleton()->ordered);
  ASSERT_FALSE(twin.skeleton()->ordered);

  for (bool animated : {false, true}) {
    Bound a(ordered), b(twin);
    Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
    obj.translate(10, 20, 30);
    obj.rotateOY(30);
    a.pose.setHeadRotation(15, 40);
    b.pose.setHeadRotation(15, 40);
    if (animated) {
      a.start("S_RUN", BS_RUN, 100);
      b.start("S_RUN", BS_RUN, 100);
    }
    a.pose.setObjectMatrix(obj, false);
    b.pose.setObjectMatrix(obj, false);
    a.pose.update(230, false);
    b.pose.update(230, false);
    for (size_t i = 0; i < 5; ++i)
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          EXPECT_NEAR(a.pose.bone(i)[c][r], b.pose.bone(perm[i])[c][r], 1e-4f) << animated << " " << i;
    // The head's child differs from the same pose without the head turn.
    Bound still(ordered);
    if (animated) still.start("S_RUN", BS_RUN, 100);
    still.pose.setObjectMatrix(obj, false);
    still.pose.update(230, false);
    EXPECT_NE(origin(still.pose.bone(4)), origin(a.pose.bone(4)));
    EXPECT_EQ(origin(still.pose.bone(2)), origin(a.pose.bone(2)));
  }
}

TEST(PoseBonesTest, BaseTranslationAndObjectMatrix) {
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN", .stepX = 2, .yBase = 5}}, game_kit::chain(2));
  for (bool noTranslation : {false, true}) {
    Bound b(m);
    b.pose.setFlags(noTranslation ? Pose::NoTranslation : Pose::NoFlags);
    b.pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
    b.start("S_RUN", BS_RUN, 100);
    b.pose.update(220, false);  // frame 3: the root at (6, 5, 0)
    EXPECT_FLOAT_EQ(b.pose.baseSample(0).position.x, 6.f);
    EXPECT_EQ(origin(b.pose.bone(0)), Vantor::Vec3(0, noTranslation ? 0.f : 5.f, 0)) << noTranslation;
    EXPECT_EQ(origin(b.pose.rootBone()), origin(b.pose.bone(0)));
  }

  Bound b(m);
  b.pose.update(10, false);
  EXPECT_FALSE(b.pose.needsUpdate());
  Vantor::Matrix4x4 zero{};
  b.pose.setObjectMatrix(zero, false);
  EXPECT_FALSE(b.pose.needsUpdate());
  Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
  obj.translate(100, 0, 0);
  b.pose.setObjectMatrix(obj, false);
  EXPECT_TRUE(b.pose.needsUpdate());
  EXPECT_NE(origin(b.pose.bone(0)).x, 100.f);
  obj.translate(1, 0, 0);
  b.pose.setObjectMatrix(obj, true);
  EXPECT_FLOAT_EQ(origin(b.pose.bone(0)).x, 101.f);
}

// The kit's character model turns its root bone as the game's models do and the bones below turn
// back: at rest and while a sequence plays, the root's z axis points along the model's -x, and the
// other bones keep the model's axes and stand where the model and the sequence put them from the
// root, in the model's own axes.
TEST(PoseBonesTest, TheCharacterModelsBonesKeepTheModelsAxes) {
  struct Case {
    const char* what;
    int stepX, stepZ, yBase;
    bool playing;
  };
  const Case cases[] = {
      {"at rest", 0, 0, 0, false},
      {"stepping along x", 2, 0, 0, true},
      {"stepping along z, raised", 0, 3, 1, true},
      {"stepping back and sideways", -1, -2, 0, true},
  };
  // The x, y and z axes of the root and of the hand in the model.
  const float turned[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  const float along[3][3]  = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::string> names = game_kit::characterNodes();
  const size_t hand                    = 3;
  ASSERT_EQ(names[hand], "ZS_RIGHTHAND");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimSpec run = {.name = "S_RUN", .next = "S_RUN", .stepX = c.stepX, .yBase = c.yBase, .stepZ = c.stepZ};
    const PoseModel m({run}, game_kit::namedHierarchy(names), "HUMANS");
    Bound b(m);
    b.pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
    if (c.playing) ASSERT_TRUE(b.start("S_RUN", BS_RUN, 100));
    b.pose.update(220, true);  // frame 3 of a playing sequence
    // At rest the hand stands 10 cm along x per node; a sequence puts slot k at
    // (stepX * frame, k + yBase, stepZ * frame) from the root.
    const Vantor::Vec3 want = c.playing ? Vantor::Vec3(float(c.stepX * 3), float(hand + c.yBase), float(c.stepZ * 3))
                                        : Vantor::Vec3(float(hand * 10), 0, 0);
    const Vantor::Matrix4x4& root = b.pose.bone(0);
    const Vantor::Matrix4x4& bone = b.pose.bone(hand);
    const Vantor::Vec3 offset     = origin(bone) - origin(root);
    EXPECT_NEAR(offset.x, want.x, 1e-3f);
    EXPECT_NEAR(offset.y, want.y, 1e-3f);
    EXPECT_NEAR(offset.z, want.z, 1e-3f);
    for (int axis = 0; axis < 3; ++axis)
      for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(root.at(axis, row), turned[axis][row], 1e-4f) << "root axis " << axis << ", row " << row;
        EXPECT_NEAR(bone.at(axis, row), along[axis][row], 1e-4f) << "hand axis " << axis << ", row " << row;
      }
  }
}

TEST(PoseBonesTest, SkeletonChangesAndTheBoneBound) {
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN"}}, game_kit::chain(3));
  Bound b(m);
  EXPECT_EQ(b.pose.boneCount(), 3u);
  EXPECT_FLOAT_EQ(b.pose.rootHeight(), 50.f);
  EXPECT_EQ(b.pose.findNode("BIP01 HEAD"), 1u);
  b.start("S_RUN", BS_RUN, 100);
  {
    game_kit::LogCapture log;
    b.pose.setSkeleton(nullptr);
    EXPECT_TRUE(log.has(Vantor::Log::Debug, "WARNING: setSkeleton animation adjustment is not implemented"));
  }
  EXPECT_FALSE(b.pose.hasAnim());
  EXPECT_EQ(b.pose.boneCount(), 0u);
  EXPECT_EQ(b.pose.findNode("BIP01 HEAD"), Skeleton::none);

  // 120 nodes: 96 bones; the block's slots beyond them are skipped.
  const PoseModel big({{.name = "S_RUN", .next = "S_RUN", .stepX = 0, .yBase = 1}}, game_kit::chain(120));
  Bound g(big);
  EXPECT_EQ(g.pose.boneCount(), Pose::maxBones);
  g.start("S_RUN", BS_RUN, 100);
  EXPECT_TRUE(g.pose.update(200, false));
  EXPECT_EQ(g.pose.sampleStatus(95), Pose::S_Old);
  EXPECT_FLOAT_EQ(g.pose.baseSample(95).position.y, 96.f);

  // A parent at or beyond the bound hangs from the object matrix.
  std::vector<int16_t> parents(100);
  for (size_t i = 0; i < 100; ++i) parents[i] = int16_t(int(i) - 1);
  parents[2] = 98;
  const PoseModel far({}, game_kit::hierarchy(parents));
  Bound f(far);
  ASSERT_FALSE(far.skeleton()->ordered);
  Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
  obj.translate(0, 0, 7);
  f.pose.setObjectMatrix(obj, true);
  EXPECT_EQ(origin(f.pose.bone(2)), Vantor::Vec3(0, 1, 7));
  EXPECT_EQ(origin(f.pose.bone(3)), Vantor::Vec3(0, 2, 7));
}

}  // namespace
